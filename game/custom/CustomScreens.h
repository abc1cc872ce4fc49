#pragma once

namespace brainlure {

struct Services;

// Registers the question editor of the custom subject.
void registerCustomScreens(Services& services);

}  // namespace brainlure
