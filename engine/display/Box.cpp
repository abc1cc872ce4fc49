/*
 * Draws rectangles and circles into a box already placed in content units, folding the opacity
 * passed down into each colour's alpha.
 */
#include "engine/display/Box.h"

#include <algorithm>
#include <cmath>

namespace brainlure {

Color withOpacity(Color color, float opacity) {
    color.a = static_cast<std::uint8_t>(std::lround(color.a * std::clamp(opacity, 0.0f, 1.0f)));
    return color;
}

void Box::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    // Corners and border follow the horizontal scale: a box 100 wide drawn 200 wide doubles both.
    // The floor of 1 keeps a zero width from dividing.
    const float scale = box.width / std::max(boxSize.width, 1.0f);
    if (fill.a > 0) painter.fillRect(box, withOpacity(fill, opacity), cornerRadius * scale);
    if (border.a > 0 && borderWidth > 0) {
        painter.strokeRect(box, withOpacity(border, opacity), cornerRadius * scale,
                           borderWidth * scale);
    }
}

void Circle::drawSelf(Painter& painter, const Rect& box, float opacity) const {
    painter.fillCircle(box.centre(), std::min(box.width, box.height) / 2,
                       withOpacity(fill, opacity));
}

}  // namespace brainlure
