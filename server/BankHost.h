#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/Http.h"

namespace brainlure::server {

// The file host: the connectivity probe's answer, the nine question banks and the more-games
// page. A bank is found by looking its name up in a fixed list; no path is ever made from what a
// request carries.
class BankHost {
public:
    static constexpr std::array<std::string_view, 9> kBankNames = {
        "math_questions.json",     "physics_questions.json", "biology_questions.json",
        "accounts_questions.json", "maltese_questions.json", "religion_questions.json",
        "english_questions.json",  "history_questions.json", "custom_questions.json",
    };

    explicit BankHost(std::filesystem::path contentFolder);

    void addRoutes(Router& server) const;

    // The bank's bytes, read afresh each time so that edited banks are served at once; nothing
    // for a name that is not listed or a listed bank that cannot be read.
    std::optional<std::string> bank(std::string_view requestedName) const;

private:
    std::filesystem::path contentFolder_;
};

}  // namespace brainlure::server
