#pragma once

// The question editor on its own, in the test's process: a blank screen beneath it, the custom
// bank file in a fresh documents folder, and no copy shipped with the game (so a missing file
// stays missing). Control names are the editor's own ("add" for View_Questions_View.add).

#include <filesystem>
#include <memory>
#include <string>

#include "game/app/Screens.h"
#include "game/custom/CustomScreens.h"
#include "tests/support/InProcessGame.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {

class EditorHarness : public InProcessGame {
public:
    explicit EditorHarness(GameOptions device = {})
        : InProcessGame(editorOptions(std::move(device))) {
        // The art's natural sizes, as the game's manifest gives them.
        resources.images["answers_choice.png"] = {580, 110};
        resources.images["answers_green.png"] = {580, 110};
        resources.images["addquestions.png"] = {340, 96};
        resources.images["tick_game.png"] = {64, 64};
        resources.images["bg_row.png"] = {640, 114};
        resources.images["row_questions_over.png"] = {640, 114};
        resources.images["viewquestionsdown.png"] = {640, 140};
        resources.images["white_line_leaderboard.png"] = {640, 8};
        prefs.save("sound_effects", true);
        prefs.save("submitcounter", 1);
        registerCustomScreens(services());
        stage().registerScreen("CustomView", ScreenKind::Full,
                               [] { return std::make_unique<Blank>(); });
        stage().goTo("CustomView");
        wait(16);
    }

    // Opens the editor as the custom subject's screen does and waits until it has risen.
    void open() {
        stage().showOverlay(screens::kQuestions, Effect::FromBottom, 300);
        wait(320);
    }

    std::filesystem::path bankFile() const { return documentsFolder() / "custom_questions.json"; }
    void writeBank(const std::string& text) { writeFile(bankFile(), text); }
    std::string readBank() const { return readFile(bankFile()); }

private:
    class Blank final : public Screen {
    public:
        void build() override {}
    };

    static GameOptions editorOptions(GameOptions device) {
        device.shippedBanks = false;
        device.screen = "View_Questions_View";
        return device;
    }
};

}  // namespace brainlure::testing
