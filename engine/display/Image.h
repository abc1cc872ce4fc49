#pragma once

#include <optional>
#include <string>

#include "engine/display/Node.h"

namespace brainlure {

// A picture from the asset folder, drawn at its natural size times its scale, or stretched
// to a size of its own.
class Image : public Node {
public:
    explicit Image(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    void setFile(std::string file) { file_ = std::move(file); }

    // Stretches the picture to `size` (before scaling) instead of its natural size.
    void stretchTo(Size size) { stretched_ = size; }
    Size naturalSize() const;
    Size size() const override;

    bool flipX = false;
    bool flipY = false;

    std::string controlText() const override { return file_; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;

private:
    std::string file_;
    std::optional<Size> stretched_;
};

}  // namespace brainlure
