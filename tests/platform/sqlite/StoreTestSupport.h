#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/System.h"
#include "tests/support/TestFiles.h"

namespace brainlure::testing {

// Keeps every console line so that a test can look for the one it expects.
class RecordingConsole final : public Console {
public:
    void line(std::string_view text) override { lines.emplace_back(text); }

    // How many lines contain every one of the given words.
    int countContaining(std::initializer_list<std::string_view> words) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return std::all_of(words.begin(), words.end(), [&](std::string_view word) {
                return line.find(word) != std::string::npos;
            });
        }));
    }

    std::vector<std::string> lines;
};

// Runs SQL on a database file directly, the way another program would; fails the test on error.
inline void runSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(database);
    ASSERT_EQ(code, SQLITE_OK) << message;
}

// SQLite's own verdict on a file: "ok" when it is whole.
inline std::string integrityOf(const std::filesystem::path& file) {
    sqlite3* database = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        } else {
            verdict = sqlite3_errmsg(database);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(database);
    return verdict;
}

}  // namespace brainlure::testing
