#pragma once

#include <string_view>

#include "engine/stage/Screen.h"
#include "game/state/Subjects.h"

namespace brainlure {

struct Services;

// What makes one subject's screen: its subject (bank file, lists, best-score key) and its
// pictures.
struct SubjectDescriptor {
    const Subject& subject;
    std::string_view title;
    std::string_view frame;
    std::string_view scoreCircle;
    std::string_view startNormal;
    std::string_view startPressed;
    // Maths takes its tablet layout only on a tall screen as well.
    bool tabletNeedsTallScreen = false;
};

// The eight built-in subjects' screens and the custom subject's, in the home grid's order of
// subjects; each is registered under its subject's screen name.
const std::array<SubjectDescriptor, 9>& subjectScreens();

// The page between the subject list and a quiz round: it copies the subject's bank into the
// store for the game, shows the player's name, picture and the subject's best score, and offers
// back, start and the friend challenge. The custom subject's screen is the same page with a
// question list button, a start that needs two questions, a layout of its own on tablets, and
// it takes question files dropped on the window.
class SubjectView final : public Screen {
public:
    SubjectView(const SubjectDescriptor& descriptor, Services& services);
    void build() override;
    // On the custom subject's screen, imports a teacher's question file into the custom bank.
    bool onFileDropped(const std::filesystem::path& file) override;

private:
    bool isCustom() const { return !descriptor_.subject.builtIn; }
    void goBack();
    void start();
    void openQuestionList();

    const SubjectDescriptor& descriptor_;
    Services& services_;
    bool playable_ = false;
};

}  // namespace brainlure
