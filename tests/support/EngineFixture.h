#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/FakeResources.h"
#include "tests/support/FrameClock.h"

namespace brainlure::testing {

// A screen made from a lambda, for stage tests.
class LambdaScreen final : public Screen {
public:
    explicit LambdaScreen(std::function<void(LambdaScreen&)> build) : build_(std::move(build)) {}
    void build() override {
        if (build_) build_(*this);
    }
    using Screen::after;
    using Screen::everyFrame;
    using Screen::tween;
    Stage& stageRef() const { return stage(); }

private:
    std::function<void(LambdaScreen&)> build_;
};

// An engine on a virtual clock with the sizes of FakeResources, advanced frame by frame.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : engine(resources, Layout(640, 1136, "")) {}

    // Advances the clock by `ms`, frame by frame at 60 frames a second (16 or 17 ms each).
    void wait(TimeMs ms) { clock_.advance(engine, ms); }

    // Touches down and up at a point in content units.
    void tapAt(Vec2 point, int id = 1) {
        engine.stage().dispatch(TouchEvent{id, TouchEvent::Phase::Began, point});
        engine.stage().dispatch(TouchEvent{id, TouchEvent::Phase::Ended, point});
    }
    void touch(TouchEvent::Phase phase, Vec2 point, int id = 1) {
        engine.stage().dispatch(TouchEvent{id, phase, point});
    }
    void tap(const Node& node) { tapAt(node.contentBounds().centre()); }

    void registerScreen(const std::string& name, std::function<void(LambdaScreen&)> build,
                        ScreenKind kind = ScreenKind::Full) {
        engine.stage().registerScreen(name, kind, [build] {
            return std::make_unique<LambdaScreen>(build);
        });
    }

    FakeResources resources;
    Engine engine;

private:
    FrameClock clock_;
};

}  // namespace brainlure::testing
