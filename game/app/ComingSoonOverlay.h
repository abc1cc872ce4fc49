#pragma once

#include <string>

#include "engine/stage/Screen.h"

namespace brainlure {

struct Services;

// An overlay whose screen is still to be built: the game's background, its title and a "Done"
// button (and the back key) that closes it, sliding down.
class ComingSoonOverlay final : public Screen {
public:
    ComingSoonOverlay(Services& services, std::string titleImage, std::string note);
    void build() override;

private:
    void close();

    Services& services_;
    std::string titleImage_;
    std::string note_;
};

}  // namespace brainlure
