#pragma once

#include <string>

#include "platform/api/Adverts.h"
#include "platform/api/System.h"

namespace brainlure {

class Group;
class Stage;

// The game's own adverts, drawn on the stage's advert layer with no outside network: a
// full-screen promotion of the subjects (closed by its button "close", known to the automation
// driver as Ads.close), a banner along the bottom (full width, a tenth of the height), a pop-up
// with a playing tip, and the more-games link, which opens a configured address.
class HouseAdverts final : public Adverts {
public:
    HouseAdverts(Stage& stage, System& system, std::string moreGamesUrl);

    void startSession(std::string_view appId) override;
    void showFullscreen() override;
    void showPopup() override;
    void createBanner() override;
    void showBanner() override;
    void hideBanner() override;
    void createMoreGamesLink() override;
    void openMoreGames() override;

    bool sessionStarted() const { return !appId_.empty(); }

private:
    void close(const std::string& name);

    Stage& stage_;
    System& system_;
    std::string moreGamesUrl_;
    std::string appId_;
    bool moreGamesLinkCreated_ = false;
    int tipIndex_ = 0;
};

}  // namespace brainlure
