#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/Painter.h"
#include "tests/support/EngineFixture.h"

namespace brainlure::testing {

// Remembers what was drawn, for tests of how a widget looks.
class RecordingPainter final : public Painter {
public:
    struct DrawnImage {
        std::string file;
        Rect destination;
        float opacity;
    };
    struct DrawnText {
        std::string text;
        Vec2 origin;
        Color color;
        float opacity;
    };
    struct DrawnRect {
        Rect rect;
        Color color;
        bool stroked;
    };

    void drawImage(const ImageDraw& image) override {
        images.push_back({std::string(image.file), image.destination, image.opacity});
    }
    void fillRect(const Rect& rect, Color color, float) override {
        rects.push_back({rect, color, false});
    }
    void strokeRect(const Rect& rect, Color color, float, float) override {
        rects.push_back({rect, color, true});
    }
    void fillCircle(Vec2, float, Color) override { ++circles; }
    void drawText(std::string_view utf8, const FontSpec&, Color color, Vec2 origin,
                  float opacity) override {
        texts.push_back({std::string(utf8), origin, color, opacity});
    }
    void pushClip(const Rect&) override { ++clipDepth; }
    void popClip() override { --clipDepth; }

    bool drewText(std::string_view text) const {
        for (const auto& t : texts) {
            if (t.text == text) return true;
        }
        return false;
    }
    const DrawnImage* image(std::string_view file) const {
        for (const auto& i : images) {
            if (i.file == file) return &i;
        }
        return nullptr;
    }

    std::vector<DrawnImage> images;
    std::vector<DrawnText> texts;
    std::vector<DrawnRect> rects;
    int circles = 0;
    int clipDepth = 0;
};

// One touch's path: a phase at a point.
struct Step {
    TouchEvent::Phase phase;
    Vec2 point;
};

// An engine with an empty screen shown, to put widgets on.
class WidgetFixture : public EngineFixture {
protected:
    WidgetFixture() {
        registerScreen("Bench", [](LambdaScreen&) {});
        engine.stage().goTo("Bench");
    }

    Group& root() { return engine.stage().current()->root(); }
    Stage& stage() { return engine.stage(); }

    void play(const std::vector<Step>& steps, TimeMs between = 16) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) wait(between);
            touch(steps[i].phase, steps[i].point);
        }
    }

    // A finger drag in `moves` steps a frame apart; with `restFirst` the finger stops for a
    // moment before it lets go, so nothing glides on.
    void drag(Vec2 from, Vec2 to, int moves = 10, bool restFirst = true) {
        touch(TouchEvent::Phase::Began, from);
        for (int i = 1; i <= moves; ++i) {
            wait(16);
            const float t = static_cast<float>(i) / static_cast<float>(moves);
            touch(TouchEvent::Phase::Moved, from + (to - from) * t);
        }
        if (restFirst) wait(200);
        touch(TouchEvent::Phase::Ended, to);
    }

    void wheel(Vec2 at, Vec2 delta) { stage().dispatch(WheelEvent{at, delta}); }

    RecordingPainter drawn() {
        RecordingPainter painter;
        engine.draw(painter);
        return painter;
    }
    // The opacity an image was drawn at in a fresh frame, or -1 when it was not drawn.
    float imageOpacity(std::string_view file) {
        const RecordingPainter painter = drawn();
        const auto* image = painter.image(file);
        return image ? image->opacity : -1.0f;
    }
};

}  // namespace brainlure::testing
