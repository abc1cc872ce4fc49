#pragma once

#include "engine/display/Node.h"

namespace brainlure {

// A ring of dots whose bright head goes round while something loads. It spins while started
// and is hidden while stopped.
class ActivityIndicator final : public Node {
public:
    static constexpr int kDots = 12;
    static constexpr TimeMs kStepMs = 80;  // the head moves on by one dot this often

    explicit ActivityIndicator(Size size = {100, 100}) : size_(size) { visible = false; }

    Color color = colors::white;

    void start();
    void stop();
    bool isSpinning() const { return spinning_; }
    // The dot that is brightest at the moment, 0 to kDots - 1.
    int headDot() const { return head_; }

    Size size() const override { return size_; }
    void tick(TimeMs now) override;

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    Size size_;
    bool spinning_ = false;
    TimeMs startedAt_ = -1;  // set at the first frame after start()
    int head_ = 0;
};

}  // namespace brainlure
