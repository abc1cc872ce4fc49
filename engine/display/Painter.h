#pragma once

#include <string_view>

#include "engine/core/Geometry.h"

namespace brainlure {

struct FontSpec {
    float size = 24;  // in content units
    bool bold = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct ImageDraw {
    std::string_view file;
    Rect destination;        // content units, before rotation
    float rotation = 0;      // degrees, clockwise, about the destination's centre
    float opacity = 1;
    bool flipX = false;
    bool flipY = false;
};

// Draws in content units; the platform scales them to the screen.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void drawImage(const ImageDraw& image) = 0;
    virtual void fillRect(const Rect& rect, Color color, float cornerRadius) = 0;
    virtual void strokeRect(const Rect& rect, Color color, float cornerRadius, float width) = 0;
    virtual void fillCircle(Vec2 centre, float radius, Color color) = 0;
    // One line of text, its top-left corner at `origin`.
    virtual void drawText(std::string_view utf8, const FontSpec& font, Color color, Vec2 origin,
                          float opacity) = 0;
    // Clips later drawing to `rect` intersected with the clip in force.
    virtual void pushClip(const Rect& rect) = 0;
    virtual void popClip() = 0;
};

// What the scene needs to know of images and fonts before anything is drawn.
class Resources {
public:
    virtual ~Resources() = default;
    // The natural size of an image in content units. A missing image has a marker's size and
    // is reported once; it never fails.
    virtual Size imageSize(std::string_view file) = 0;
    // Forgets a picture, so that its next use reads the file again (a downloaded picture that
    // has been replaced since). A name that is an absolute path is read from that path; every
    // other name from the asset folder.
    virtual void reloadImage(std::string_view /*file*/) {}
    virtual float textWidth(std::string_view utf8, const FontSpec& font) = 0;
    virtual float lineHeight(const FontSpec& font) = 0;
};

}  // namespace brainlure
