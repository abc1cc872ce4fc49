#pragma once

#include <filesystem>
#include <memory>

#include "engine/stage/Screen.h"
#include "engine/time/Handle.h"

namespace brainlure {

struct Services;
struct Subject;
class Button;
class PageStrip;
class Text;

// The hub of the game: a main page (the logo, the overall score, the choose-your-subject
// button, options and more games) and, on the same horizontal strip, the subject page with the
// nine subject buttons in a scrolling list; a row of three buttons stays fixed at the bottom.
// Building it also shows a full-screen advert (adverts on), schedules the home reminder
// (notifications on), starts the bank downloads and an update that runs every frame for as
// long as the app runs.
class HomeScreen final : public Screen {
public:
    explicit HomeScreen(Services& services);
    ~HomeScreen() override;

    void build() override;
    bool onFileDropped(const std::filesystem::path& file) override;
    void shown() override;
    void hidden() override;

    // The sum of the eight built-in subjects' best scores (the custom subject's is no part).
    static std::int64_t overallScore(const Services& services);

private:
    // What the per-frame update changes on the screen; it outlives the screen, so it reaches
    // these only while the screen exists.
    struct View {
        PageStrip* strip = nullptr;
        Text* score = nullptr;
        Button* moreGames = nullptr;
    };

    void buildMainPage();
    void buildSubjectPage();
    void buildBottomRow();
    void startFrameUpdate();
    void scheduleHomeReminder();
    void openSubject(const std::string& screen, int number);

    Services& services_;
    std::shared_ptr<View> view_;
    Handle reachabilityWatch_;
};

}  // namespace brainlure
