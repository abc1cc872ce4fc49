#pragma once

#include <optional>
#include <string>

#include "game/quiz/QuestionBank.h"

namespace brainlure {

class Console;
class Files;

// The player's own questions live in the custom bank file, and nothing the game writes on its
// own may destroy them: these are the rules for when the starter bank may be written there, and
// for a file that cannot be read.
namespace custom_file {

// What the custom file in the documents folder holds.
enum class Contents {
    Missing,
    NoOwnQuestion,  // readable, holding only the starter questions (or none)
    OwnQuestions,   // readable, holding at least one question the player wrote
    Unusable,       // not a bank that can be read (not JSON, too large, a folder in its place)
};

struct Check {
    Contents contents = Contents::Missing;
    std::string problem;  // for Unusable: why
};

// Looks at the file. A question counts as the player's when its text is not empty and is not
// one of the starter bank's that ships with the game.
Check check(const Files& files);

// The same for the file's bytes (nothing: no file), with the starter bank's bytes (nothing: none
// ships); what check() uses, and what a check off the event thread can call.
Contents contentsOf(const std::optional<std::string>& file,
                    const std::optional<std::string>& starter);

// Moves an unusable file aside under a name that says so and says where on the console. True
// when the file is out of the way (or was never there).
bool keepUnusable(const Files& files, Console& console, const std::string& problem);

// Whether the starter bank may be written over the custom file now: where there is none, or one
// holding no question the player wrote; an unusable one is first kept aside. The console says
// why not.
bool makeRoomForStarter(const Files& files, Console& console);

}  // namespace custom_file
}  // namespace brainlure
