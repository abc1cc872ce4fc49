#pragma once

#include <deque>

#include "engine/display/Node.h"

namespace brainlure {

// The base of the widgets that hold parts of their own: a group whose children are placed from
// the top-left corner of its box, so that its anchor can be moved without moving the parts
// out of it. Parts are made in the constructor and placed in layOut(), which runs when the
// widget joins a scene (from then on the sizes of texts and images are known) and whenever the
// widget's content changes.
class Widget : public Group {
public:
    Vec2 childOrigin() const override {
        const Rect box = localBox();
        return {box.x, box.y};
    }

protected:
    virtual void layOut() {}
    void attach(Node* parent, const UiContext& context) override {
        Group::attach(parent, context);
        layOut();
    }

    // The clock's time, or 0 while the widget is in no scene.
    TimeMs now() const { return context().scheduler ? context().scheduler->now() : 0; }
};

// The speed of a finger, from the points it passed in the last moments before it let go.
class VelocityTracker {
public:
    void reset(TimeMs time, Vec2 point);
    void add(TimeMs time, Vec2 point);
    // Content units per millisecond; zero when the finger rested before letting go, or when
    // every point came at the same instant.
    Vec2 velocity() const;

private:
    struct Sample {
        TimeMs time;
        Vec2 point;
    };
    std::deque<Sample> samples_;
};

// The extent of a node and everything in it, in its parent's children's coordinates.
Rect subtreeBounds(const Node& node);

}  // namespace brainlure
