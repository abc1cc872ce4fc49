#include "game/state/SaveAlerts.h"

#include <utility>

#include "engine/stage/Alerts.h"

namespace brainlure {

void SaveAlerts::questionNotSaved(const std::string& reason) {
    alerts_.show({"Brainlure", std::string(kQuestionNotSaved) + reason, {"OK"}, {}});
}

void SaveAlerts::scoresNotSaved(const std::string& reason) {
    if (std::exchange(toldScores_, true)) return;
    alerts_.show({"Brainlure", std::string(kScoresNotSaved) + reason, {"OK"}, {}});
}

}  // namespace brainlure
