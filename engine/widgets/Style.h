#pragma once

#include "engine/core/Geometry.h"
#include "engine/display/Painter.h"
#include "engine/time/Scheduler.h"

namespace brainlure::style {

// The look shared by the widgets: flat, rounded, white text on deep colours, one friendly
// blue as the accent unless a screen passes its subject's colour.
inline constexpr Color kAccent = Color::rgb(0x2F80ED);
inline constexpr Color kDeep = Color::rgb(0x1B2A4A);
inline constexpr Color kSurface = Color::rgb(0xFFFFFF);
inline constexpr Color kInk = Color::rgb(0x1C2438);      // text on light surfaces
inline constexpr Color kInkSoft = Color::rgb(0x8A93A8);  // placeholders, hints
inline constexpr Color kHairline = Color::rgb(0xD9DEE8);
inline constexpr Color kShadow = Color::rgb(0x000000, 56);  // drawn a few units below a shape
inline constexpr Color kTrackOff = Color::rgb(0xC9CFDB);

inline constexpr float kShadowDrop = 4;
inline constexpr FontSpec kLabelFont{32, true};
inline constexpr FontSpec kFieldFont{30, false};

// How far a finger may travel before a touch counts as a drag rather than a tap, in content
// units (about 2 mm on a phone).
inline constexpr float kDragThreshold = 14;
// The window over which the speed of a finger is measured when it lets go.
inline constexpr TimeMs kVelocityWindowMs = 100;

// Mixes two colours; t = 0 gives `from`, 1 gives `to`.
Color mix(Color from, Color to, float t);
// A colour darkened towards black by `amount` (0 to 1), for pressed states.
Color darker(Color color, float amount);

}  // namespace brainlure::style
