/*
 * Translates an SDL keyboard event into the game's own key event in one switch, with no state kept
 * between calls. Named keys are matched first, and what remains is either a printable character or
 * not a key for the game.
 */
#include "platform/sdl/SdlInput.h"

namespace brainlure {

// Returns nothing for a key the game has no use for, so the caller must check before using it. An
// event of a type other than key down counts as a release.
std::optional<KeyEvent> toKeyEvent(const SDL_KeyboardEvent& event) {
    KeyEvent key;
    key.down = event.type == SDL_KEYDOWN;
    key.repeat = event.repeat != 0;
    switch (event.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            key.key = Key::Back;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            key.key = Key::Return;
            break;
        case SDLK_BACKSPACE:
            key.key = Key::Backspace;
            break;
        case SDLK_DELETE:
            key.key = Key::Delete;
            break;
        case SDLK_LEFT:
            key.key = Key::Left;
            break;
        case SDLK_RIGHT:
            key.key = Key::Right;
            break;
        case SDLK_UP:
            key.key = Key::Up;
            break;
        case SDLK_DOWN:
            key.key = Key::Down;
            break;
        case SDLK_HOME:
            key.key = Key::Home;
            break;
        case SDLK_END:
            key.key = Key::End;
            break;
        case SDLK_TAB:
            key.key = Key::Tab;
            break;
        default:
            // SDL gives printable ASCII keys their character code, so space (32) to tilde (126)
            // pass straight through. The code names the key and not the typed text: A gives 'a'
            // with or without Shift.
            if (event.keysym.sym >= SDLK_SPACE && event.keysym.sym < SDLK_DELETE) {
                key.key = Key::Character;
                key.character = static_cast<char32_t>(event.keysym.sym);
            } else if (event.keysym.sym >= SDLK_KP_1 && event.keysym.sym <= SDLK_KP_9) {
                key.key = Key::Character;
                key.character = U'1' + static_cast<char32_t>(event.keysym.sym - SDLK_KP_1);
            } else {
                return std::nullopt;
            }
    }
    return key;
}

}  // namespace brainlure
