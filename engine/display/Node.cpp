/*
 * Runs drawing, hit tests, ticks and name lookups through a tree of nodes in which each Group owns
 * its children. Rendering and hit tests go down the tree, composing each node's position and scale
 * onto the transform handed in, while worldTransform gets there by climbing the parent pointers.
 * Joining a group hands a node its parent and context; leaving it passes ownership to the
 * graveyard, if the context has one.
 */
#include "engine/display/Node.h"

#include <algorithm>
#include <cmath>

namespace brainlure {

void Graveyard::bury(std::unique_ptr<Node> node) { dead_.push_back(std::move(node)); }

void Graveyard::clear() {
    // Destroying a node may bury more (a group's handlers removing others); loop until quiet.
    while (!dead_.empty()) {
        // The list is moved out before any destructor runs, so a node buried meanwhile lands in
        // dead_ for the next pass, not in the vector being cleared.
        auto dead = std::move(dead_);
        dead_.clear();
        dead.clear();
    }
}

Rect Transform::apply(const Rect& r) const {
    const Vec2 a = apply(Vec2{r.x, r.y});
    const Vec2 b = apply(Vec2{r.right(), r.bottom()});
    // A negative scale swaps the corners, so they are sorted again: x from 0 to 10 at scale -1
    // becomes x = -10 with width 10.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

Node::~Node() {
    // The derived parts are already destroyed here, so the watcher may compare this pointer but
    // not rely on overridden methods.
    if (context_.watcher) context_.watcher->nodeDestroyed(this);
}

Rect Node::localBox() const {
    const Size s = size();
    // With the default anchor, a 100 by 40 node gets the box -50, -20, 100, 40, so its position is
    // its centre.
    return {-anchor.x * s.width, -anchor.y * s.height, s.width, s.height};
}

Transform Node::worldTransform() const {
    const Transform parentTransform = parent_ ? parent_->childTransform() : Transform{};
    return parentTransform.then(position, xScale, yScale);
}

Rect Node::contentBounds() const { return worldTransform().apply(localBox()); }

bool Node::isShownInTree() const {
    for (const Node* node = this; node; node = node->parent_) {
        if (!node->visible || node->opacity <= 0) return false;
    }
    return true;
}

bool Node::isEnabledInTree() const {
    for (const Node* node = this; node; node = node->parent_) {
        if (!node->enabled) return false;
    }
    return true;
}

void Node::render(Painter& painter, const Transform& parentTransform, float parentOpacity) const {
    // Returning here skips the children too, since only renderChildren below reaches them.
    if (!visible || opacity <= 0 || parentOpacity <= 0) return;
    const Transform transform = parentTransform.then(position, xScale, yScale);
    // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25.
    const float alpha = std::clamp(parentOpacity * opacity, 0.0f, 1.0f);
    drawSelf(painter, transform.apply(localBox()), alpha);
    renderChildren(painter, transform, alpha);
}

Node* Node::findByName(std::string_view name) { return name_ == name ? this : nullptr; }

bool Node::hitsSelf(Vec2 point, const Transform& transform) const {
    return transform.apply(localBox()).contains(point);
}

void Node::collectHits(Vec2 point, const Transform& parentTransform, HitKind kind,
                       std::vector<Node*>& out) {
    if (!visible || !enabled) return;
    const Transform transform = parentTransform.then(position, xScale, yScale);
    if (isCandidate(kind) && hitsSelf(point, transform)) out.push_back(this);
}

void Node::attach(Node* parent, const UiContext& context) {
    parent_ = parent;
    context_ = context;
}

// --- Group

void Group::adopt(std::unique_ptr<Node> child) {
    child->attach(this, context());
    children_.push_back(std::move(child));
}

void Group::remove(Node& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& owned) { return owned.get() == &child; });
    if (it == children_.end()) return;
    // Ownership is taken before the erase, which would otherwise destroy the node on the spot.
    std::unique_ptr<Node> taken = std::move(*it);
    children_.erase(it);
    // A null parent tells a tick in progress that this child has left.
    taken->parent_ = nullptr;
    if (context().graveyard) {
        context().graveyard->bury(std::move(taken));
    }
}

void Group::removeAll() {
    while (!children_.empty()) remove(*children_.back());
}

void Group::bringToFront(Node& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& owned) { return owned.get() == &child; });
    if (it == children_.end()) return;
    // Moves the child to the end and keeps the others in order: A, B, C becomes B, C, A when A is
    // brought forward.
    std::rotate(it, it + 1, children_.end());
}

Node* Group::findByName(std::string_view name) {
    if (this->name() == name) return this;
    for (const auto& child : children_) {
        if (Node* found = child->findByName(name)) return found;
    }
    return nullptr;
}

void Group::tick(TimeMs now) {
    // A tick may add or remove children; walk a snapshot of the list as it was.
    std::vector<Node*> snapshot;
    snapshot.reserve(children_.size());
    for (const auto& child : children_) snapshot.push_back(child.get());
    for (Node* child : snapshot) {
        // Reading the parent of a child removed during this loop relies on the graveyard keeping
        // it alive. Children added meanwhile wait for the next tick.
        if (child->parent() == this) child->tick(now);
    }
}

bool Group::insideClip(Vec2 point, const Transform& transform) const {
    return !clip || transform.apply(*clip).contains(point);
}

void Group::collectHits(Vec2 point, const Transform& parentTransform, HitKind kind,
                        std::vector<Node*>& out) {
    if (!visible || !enabled) return;
    const Transform transform = parentTransform.then(position, xScale, yScale);
    const Transform inner = transform.then(childOrigin(), 1, 1);
    // A point outside the clip misses the group itself as well as its children.
    if (!insideClip(point, inner)) return;
    // Children draw first to last, so walking backwards gives the topmost first; the group comes
    // after them because it draws beneath.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        (*it)->collectHits(point, inner, kind, out);
    }
    if (isCandidate(kind) && hitsSelf(point, transform)) out.push_back(this);
}

void Group::renderChildren(Painter& painter, const Transform& transform, float opacity) const {
    const Transform inner = transform.then(childOrigin(), 1, 1);
    if (clip) painter.pushClip(inner.apply(*clip));
    for (const auto& child : children_) child->render(painter, inner, opacity);
    if (clip) painter.popClip();
}

void Group::attach(Node* parent, const UiContext& context) {
    Node::attach(parent, context);
    // A subtree built before it joins a scene gets its context here, all the way down.
    for (const auto& child : children_) child->attach(this, context);
}

}  // namespace brainlure
