#pragma once

#include <string>
#include <string_view>

namespace brainlure {

class Alerts;

// Tells the player that something could not be written to the disk. The scores alert (the
// preference store or the settings file failing) is shown once per run, however often the
// writes fail after it; the question alert answers the Submit that failed, every time.
class SaveAlerts {
public:
    static constexpr std::string_view kQuestionNotSaved = "Your question could not be saved: ";
    static constexpr std::string_view kScoresNotSaved =
        "Your scores cannot be saved on this computer: ";

    explicit SaveAlerts(Alerts& alerts) : alerts_(alerts) {}

    void questionNotSaved(const std::string& reason);
    void scoresNotSaved(const std::string& reason);

private:
    Alerts& alerts_;
    bool toldScores_ = false;
};

}  // namespace brainlure
