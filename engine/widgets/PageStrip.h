#pragma once

#include <functional>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/time/Handle.h"
#include "engine/widgets/Widget.h"

namespace brainlure {

// A horizontal strip of pages, each a group one page in size, lying a given spacing apart (one
// page width unless told otherwise). The strip's offset says what is seen: 0 shows page 0,
// -spacing page 1, -2 spacing page 2, and so on. It slides to a page (or an offset) over a
// duration, or is set there at once; while it slides it is not resting. The strip has the size
// of one page, clips nothing and takes no touch of its own.
class PageStrip final : public Widget {
public:
    static constexpr TimeMs kDefaultSlideMs = 300;

    PageStrip(Size pageSize, int pageCount, float spacing = 0);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    Group& page(int index) const { return *pages_.at(static_cast<std::size_t>(index)); }
    float spacing() const { return spacing_; }

    // Slides with the engine's default easing; `onArrived` runs when it comes to rest there
    // (not when the slide is cut short by another slide or by setting the strip at once).
    void slideTo(int page, TimeMs duration = kDefaultSlideMs, std::function<void()> onArrived = {});
    void slideToOffset(float offset, TimeMs duration = kDefaultSlideMs,
                       std::function<void()> onArrived = {});
    void setPage(int page);
    void setOffset(float offset);

    float offset() const;
    // The page nearest to the offset.
    int currentPage() const;
    bool isResting() const { return !slide_.isActive(); }

private:
    Group* track_ = nullptr;
    std::vector<Group*> pages_;
    float spacing_;
    Handle slide_;
};

}  // namespace brainlure
