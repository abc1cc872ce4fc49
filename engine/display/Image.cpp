/*
 * Passes the file and its placed box to the painter, sized by the stretch size if set, otherwise
 * by the resources.
 */
#include "engine/display/Image.h"

namespace brainlure {

Size Image::naturalSize() const {
    return resources() ? resources()->imageSize(file_) : Size{};
}

Size Image::size() const { return stretched_ ? *stretched_ : naturalSize(); }

void Image::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    // The box arrives with positive sides, so this node's negative scale must travel as a flip; a
    // flag already set cancels it.
    painter.drawImage({.file = file_,
                       .destination = box,
                       .rotation = rotation,
                       .opacity = opacity,
                       .flipX = flipX != (xScale < 0),
                       .flipY = flipY != (yScale < 0)});
}

}  // namespace brainlure
