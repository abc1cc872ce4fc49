#pragma once

#include <optional>

#include "game/quiz/QuestionBank.h"

namespace brainlure {

struct Services;

// The subject's bank from the documents folder. A bank that is missing or cannot be read
// (nothing downloaded yet, no connection at the first start) is replaced first by the copy that
// ships with the game. Nothing when even that cannot be had.
std::optional<QuestionBank> loadOrInstallBank(Services& services, const Subject& subject);

// The alert for a subject whose questions cannot be played yet.
void showQuestionsNotAvailable(Services& services);

}  // namespace brainlure
