#pragma once

#include <string>

#include "engine/core/Geometry.h"

namespace brainlure {

// A finger or the mouse, in content units. Every touch that begins ends or is cancelled.
struct TouchEvent {
    enum class Phase { Began, Moved, Ended, Cancelled };
    int id = 0;
    Phase phase = Phase::Began;
    Vec2 position;
};

// The mouse wheel or a two-finger scroll, in content units (positive y scrolls content up).
struct WheelEvent {
    Vec2 position;
    Vec2 delta;
};

enum class Key {
    Back,  // Escape on a desktop, the hardware back key on Android
    Return,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Tab,
    Character,  // a printable key, in `character` (lower-case for letters)
    Other,
};

struct KeyEvent {
    Key key = Key::Other;
    bool down = true;  // false for the release
    bool repeat = false;
    char32_t character = 0;
};

}  // namespace brainlure
