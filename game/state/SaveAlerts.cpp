#include "game/state/SaveAlerts.h"

#include <utility>

#include "engine/stage/Alerts.h"

namespace brainlure {
namespace {

// The alert's sentence: the reason, which comes in a file's or the system's words, closed with
// a full stop.
std::string sentence(std::string_view start, const std::string& reason) {
    std::string text = std::string(start) + reason;
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

}  // namespace

void SaveAlerts::questionNotSaved(const std::string& reason) {
    alerts_.show({"Brainlure", sentence(kQuestionNotSaved, reason), {"OK"}, {}});
}

void SaveAlerts::scoresNotSaved(const std::string& reason) {
    if (std::exchange(toldScores_, true)) return;
    alerts_.show({"Brainlure", sentence(kScoresNotSaved, reason), {"OK"}, {}});
}

}  // namespace brainlure
