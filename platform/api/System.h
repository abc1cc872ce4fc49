#pragma once

#include <string>
#include <string_view>

namespace brainlure {

// What the game asks of the operating system.
class System {
public:
    virtual ~System() = default;

    // "iPhone OS", "Android", or the name of the desktop system.
    virtual std::string platformName() const = 0;
    // The device model, such as "iPad"; the desktop's is its system's name.
    virtual std::string deviceModel() const = 0;

    // Opens an address in the system's browser or store app.
    virtual void openUrl(std::string_view url) = 0;
    // Asks the system to close the app; on a platform that does not let an app close itself
    // the app goes to the background instead.
    virtual void requestClose() = 0;
    // The platform's own treatment of a back key that no handler took.
    virtual void defaultBackAction() = 0;

    virtual void setStatusBarVisible(bool visible) = 0;
    // A short vibration; a short shake of the screen where the device cannot vibrate.
    virtual void vibrate() = 0;
    // Switches the automatic dimming and locking of the screen off (or on again).
    virtual void keepScreenAwake(bool awake) = 0;
};

// Diagnostic lines: nothing reads them and the player never sees them.
class Console {
public:
    virtual ~Console() = default;
    virtual void line(std::string_view text) = 0;
};

}  // namespace brainlure
