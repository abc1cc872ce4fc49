#pragma once

#include <string_view>

namespace brainlure {

// The advertising client: a session started with the platform's advert id, a full-screen
// advert, a banner along the bottom, a pop-up advert and the more-games link.
class Adverts {
public:
    virtual ~Adverts() = default;
    virtual void startSession(std::string_view appId) = 0;
    virtual void showFullscreen() = 0;
    virtual void showPopup() = 0;
    // The banner is created hidden; show and hide it afterwards.
    virtual void createBanner() = 0;
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual void createMoreGamesLink() = 0;
    virtual void openMoreGames() = 0;
};

}  // namespace brainlure
