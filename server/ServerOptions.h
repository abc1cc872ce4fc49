#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "server/HttpServer.h"
#include "server/MemoryNonces.h"

namespace brainlure::server {

// How the server was asked to run, from its command line, with the folders it finds by itself
// when none is named.
struct ServerOptions {
    int port = 8470;  // 0: any free port
    std::string bind = "127.0.0.1";
    std::filesystem::path dataFolder;
    std::filesystem::path contentFolder;
    std::filesystem::path configFile;
    // Where the leaderboard is kept: empty for the server's own SQLite store, or
    // redis://HOST:PORT/N.
    std::string leaderboard;
    // The deadlines and the bound on open connections (the body limit is the server's own).
    HttpLimits connectionLimits;
    // The most nonces remembered at once when they are kept in the server's memory.
    std::size_t mostNonces = MemoryNonces::kDefaultCapacity;
    bool showHelp = false;
    bool showVersion = false;
};

struct OptionsError {
    std::string message;
};

// The --help text: what the server is, its options and its exit statuses.
std::string usage();

// `programFolder` is the folder of the server's own executable: the content folder and the
// configuration file are looked for beside it and one folder above when not named.
std::variant<ServerOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments,
                                                       const std::filesystem::path& programFolder);

}  // namespace brainlure::server
