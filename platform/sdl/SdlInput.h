#pragma once

#include <SDL.h>

#include <optional>

#include "engine/input/Input.h"

namespace brainlure {

// The game's key for an SDL key: Escape and the Android back key are the back key.
std::optional<KeyEvent> toKeyEvent(const SDL_KeyboardEvent& event);

}  // namespace brainlure
