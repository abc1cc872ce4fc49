/*
 * Places the pages side by side on one track group and shows a page by moving that track alone.
 * The track's x is the offset itself, with no second copy, so a slide and a direct set write the
 * same field; each therefore cancels a running slide first.
 */
#include "engine/widgets/PageStrip.h"

#include <algorithm>
#include <cmath>

namespace brainlure {

PageStrip::PageStrip(Size pageSize, int pageCount, float spacing)
    : spacing_(spacing > 0 ? spacing : pageSize.width) {
    groupSize = pageSize;
    track_ = &add<Group>();
    track_->anchor = {0, 0};
    for (int i = 0; i < std::max(pageCount, 0); ++i) {
        auto& page = track_->add<Group>();
        page.groupSize = pageSize;
        page.anchor = {0, 0};
        page.moveTo(spacing_ * static_cast<float>(i), 0);
        pages_.push_back(&page);
    }
}

void PageStrip::slideTo(int page, TimeMs duration, std::function<void()> onArrived) {
    slideToOffset(-spacing_ * static_cast<float>(page), duration, std::move(onArrived));
}

void PageStrip::slideToOffset(float offset, TimeMs duration, std::function<void()> onArrived) {
    slide_.cancel();
    Animator* animator = context().animator;
    // Without an animator or a positive duration the strip jumps, and `onArrived` runs before this
    // call returns.
    if (!animator || duration <= 0) {
        track_->position.x = offset;
        if (onArrived) onArrived();
        return;
    }
    slide_ = animator->to(*track_, {.x = offset}, duration, Easing::OutQuad, std::move(onArrived));
}

void PageStrip::setPage(int page) {
    setOffset(-spacing_ * static_cast<float>(page));
}

void PageStrip::setOffset(float offset) {
    slide_.cancel();
    track_->position.x = offset;
}

float PageStrip::offset() const {
    return track_->position.x;
}

int PageStrip::currentPage() const {
    if (pages_.empty()) return 0;
    // With spacing 320, offset -500 gives 1.56 and so page 2; the clamp covers offsets beyond
    // either end.
    const int nearest = static_cast<int>(std::lround(-offset() / spacing_));
    return std::clamp(nearest, 0, pageCount() - 1);
}

}  // namespace brainlure
