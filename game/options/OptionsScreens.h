#pragma once

namespace brainlure {

struct Services;

// Registers the options overlay (with the study reminders) and the about overlay.
void registerOptionsScreens(Services& services);

}  // namespace brainlure
