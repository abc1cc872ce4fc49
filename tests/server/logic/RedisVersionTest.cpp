// What the server reads of Redis's version at its start, from Redis's own INFO text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/RedisScoreBoard.h"

namespace brainlure::server {
namespace {

// The field's name has to begin a line, and the two numbers after it must both be there. The patch
// number is left out, so 7.0.15 gives the pair 7 and 0.
TEST(RedisVersionTest, IsReadFromTheVersionLineAlone) {
    struct Case {
        const char* what;
        std::string info;
        std::optional<std::pair<int, int>> version;
    };
    // A plain search for "redis_version:" would also match inside "old_redis_version:5.0.1" and
    // give 5 and 0. The version 10.12 shows that numbers of two digits are read whole.
    const std::vector<Case> cases = {
        {"Debian's", "# Server\r\nredis_version:7.0.15\r\nredis_git_sha1:00000000\r\n",
         std::pair{7, 0}},
        {"an older one", "# Server\r\nredis_version:6.2.14\r\n", std::pair{6, 2}},
        {"a later one", "# Server\r\nredis_version:10.12.1\r\n", std::pair{10, 12}},
        {"none named", "# Server\r\nos:Linux\r\n", std::nullopt},
        {"only a field that ends the same", "# Server\r\nold_redis_version:5.0.1\r\n",
         std::nullopt},
        {"after a field that ends the same",
         "# Server\r\nold_redis_version:5.0.1\r\nredis_version:7.2.4\r\n", std::pair{7, 2}},
        {"no minor version", "# Server\r\nredis_version:7\r\n", std::nullopt},
        {"not a number", "# Server\r\nredis_version:seven.0\r\n", std::nullopt},
        {"nothing at all", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two optionals are equal if both are empty or both hold the same pair, so one comparison
        // covers found and missing versions.
        EXPECT_EQ(redisVersionIn(c.info), c.version);
    }
}

}  // namespace
}  // namespace brainlure::server
