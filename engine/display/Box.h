#pragma once

#include "engine/display/Node.h"

namespace brainlure {

// A filled rectangle, with rounded corners when `cornerRadius` is set, and an optional border.
class Box : public Node {
public:
    Box() = default;
    Box(Size size, Color fill, float cornerRadius = 0)
        : boxSize(size), fill(fill), cornerRadius(cornerRadius) {}

    Size boxSize;
    Color fill = colors::white;
    float cornerRadius = 0;
    Color border = colors::transparent;
    float borderWidth = 0;

    Size size() const override { return boxSize; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;
};

// A filled circle of the given radius, centred on its position by default.
class Circle : public Node {
public:
    Circle(float radius, Color fill) : radius(radius), fill(fill) {}

    float radius = 0;
    Color fill = colors::white;

    Size size() const override { return {radius * 2, radius * 2}; }

protected:
    void drawSelf(Painter& painter, const Rect& box, float opacity) const override;
};

// Multiplies a colour's alpha by an opacity.
Color withOpacity(Color color, float opacity);

}  // namespace brainlure
