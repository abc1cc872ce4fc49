#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/display/Painter.h"
#include "engine/input/Input.h"
#include "engine/time/Scheduler.h"

namespace brainlure {

class Animator;
class Node;
class Stage;

// Keeps nodes taken out of a scene alive until the end of the frame, so that a node may remove
// itself, or the screen that holds it, from inside its own handler.
class Graveyard {
public:
    void bury(std::unique_ptr<Node> node);
    void clear();
    bool empty() const { return dead_.empty(); }

private:
    std::vector<std::unique_ptr<Node>> dead_;
};

// Told when a node goes, so that nothing keeps pointing at it (a touch in progress, the
// keyboard focus).
class NodeWatcher {
public:
    virtual ~NodeWatcher() = default;
    virtual void nodeDestroyed(Node* node) = 0;
};

// What every node of a scene can reach: the stage, the clock, the tweens and the assets.
struct UiContext {
    Stage* stage = nullptr;
    Scheduler* scheduler = nullptr;
    Animator* animator = nullptr;
    Resources* resources = nullptr;
    Graveyard* graveyard = nullptr;
    NodeWatcher* watcher = nullptr;
};

// Position and scale from a node's own coordinates to content coordinates. Rotation is not
// part of it: a node's rotation turns only its own drawing, about its centre.
struct Transform {
    Vec2 offset;
    float scaleX = 1;
    float scaleY = 1;

    Vec2 apply(Vec2 p) const { return {offset.x + p.x * scaleX, offset.y + p.y * scaleY}; }
    Vec2 invert(Vec2 p) const {
        return {scaleX != 0 ? (p.x - offset.x) / scaleX : 0,
                scaleY != 0 ? (p.y - offset.y) / scaleY : 0};
    }
    Rect apply(const Rect& r) const;
    Transform then(Vec2 position, float sx, float sy) const {
        return {apply(position), scaleX * sx, scaleY * sy};
    }
};

// One element of a scene: a group, an image, a text, a shape or a widget.
// Its position is where its anchor point sits in its parent's coordinates; the anchor is a
// fraction of its own size (0.5, 0.5 is the centre, the default).
class Node {
public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    Vec2 position;
    Vec2 anchor{0.5f, 0.5f};
    float xScale = 1;
    float yScale = 1;
    float rotation = 0;  // degrees, clockwise
    float opacity = 1;
    bool visible = true;
    bool enabled = true;  // a disabled node and everything in it takes no touch

    void moveTo(float x, float y) { position = {x, y}; }
    void setScale(float scale) { xScale = yScale = scale; }

    // The control name the automation driver finds it by, unique within its screen.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    Node* parent() const { return parent_; }
    const UiContext& context() const { return context_; }

    // The natural size, before scaling.
    virtual Size size() const { return {}; }

    // The node's own box in its own coordinates, placed by its anchor.
    Rect localBox() const;
    // From this node's coordinates (those of localBox) to content coordinates.
    Transform worldTransform() const;
    // Where its children's coordinates start, in its own coordinates. A plain group places its
    // children from its position (the anchor point); a widget from its box's top-left corner,
    // so that moving its anchor moves everything in it along.
    virtual Vec2 childOrigin() const { return {}; }
    // From the children's coordinates to content coordinates.
    Transform childTransform() const { return worldTransform().then(childOrigin(), 1, 1); }
    // The box in content coordinates.
    Rect contentBounds() const;
    Vec2 toLocal(Vec2 contentPoint) const { return worldTransform().invert(contentPoint); }

    // Visible itself and in every ancestor, with no ancestor at zero opacity.
    bool isShownInTree() const;
    bool isEnabledInTree() const;

    // --- drawing
    void render(Painter& painter, const Transform& parentTransform, float parentOpacity) const;

    // --- touches: the stage offers a touch that begins to the nodes under it from the top down,
    // and the first to take it gets every later phase of it.
    virtual bool acceptsTouches() const { return false; }
    // Returns whether the node takes the touch (only the answer to Began counts).
    virtual bool onTouch(const TouchEvent&) { return false; }
    // Containers that scroll see every touch that a node inside them took and return true to
    // take it over (the node gets Cancelled, the container the rest of the touch).
    virtual bool observesTouches() const { return false; }
    virtual bool observeTouch(const TouchEvent&) { return false; }
    virtual bool onWheel(const WheelEvent&) { return false; }

    // Called once per frame while the node's screen is shown.
    virtual void tick(TimeMs /*now*/) {}

    // What `get` reports as the control's text.
    virtual std::string controlText() const { return {}; }

    // Finds the node with this control name in this subtree.
    virtual Node* findByName(std::string_view name);

    // What a hit test looks for: nodes that accept touches, or every node under the point
    // (offered the wheel in turn).
    enum class HitKind { Touch, Wheel };
    // Appends the nodes under `point` that the hit test looks for, topmost first.
    virtual void collectHits(Vec2 point, const Transform& parentTransform, HitKind kind,
                             std::vector<Node*>& out);

protected:
    // Draws the node itself; `box` is localBox() in content coordinates.
    virtual void drawSelf(Painter&, const Rect& /*box*/, float /*opacity*/) const {}
    virtual void renderChildren(Painter&, const Transform&, float) const {}
    virtual void attach(Node* parent, const UiContext& context);
    bool hitsSelf(Vec2 point, const Transform& transform) const;
    bool isCandidate(HitKind kind) const { return kind == HitKind::Wheel || acceptsTouches(); }

    Resources* resources() const { return context_.resources; }

private:
    friend class Group;
    friend class Stage;

    std::string name_;
    Node* parent_ = nullptr;
    UiContext context_;
};

// A node that holds other nodes; children draw in order, the last on top.
class Group : public Node {
public:
    // An optional size makes the group's own box (for layouts and hit areas); by default a
    // group has no size of its own.
    Size groupSize;
    // When set, children are drawn and touched only inside this rectangle of the children's
    // coordinates (see childOrigin).
    std::optional<Rect> clip;

    Size size() const override { return groupSize; }

    template <typename T, typename... Args>
    T& add(Args&&... args) {
        auto child = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *child;
        adopt(std::move(child));
        return ref;
    }

    void adopt(std::unique_ptr<Node> child);

    // Takes the child out of the group. It is destroyed at the end of the frame, so a node may
    // remove itself from inside its own touch handler.
    void remove(Node& child);
    void removeAll();
    // Moves a child to the top of the drawing order.
    void bringToFront(Node& child);

    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }

    Node* findByName(std::string_view name) override;
    void tick(TimeMs now) override;
    void collectHits(Vec2 point, const Transform& parentTransform, HitKind kind,
                     std::vector<Node*>& out) override;

protected:
    void renderChildren(Painter& painter, const Transform& transform,
                        float opacity) const override;
    void attach(Node* parent, const UiContext& context) override;
    bool insideClip(Vec2 point, const Transform& transform) const;

private:
    friend class Stage;
    std::vector<std::unique_ptr<Node>> children_;
};

}  // namespace brainlure
