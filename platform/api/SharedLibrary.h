#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brainlure {

// A shared library the game opens while it runs instead of at its start (the sound and network
// libraries, which bring dozens of others with them), with the functions taken from it. The
// library stays loaded for the rest of the process, so the functions stay valid after this
// object is gone. Safe to use on any thread.
class SharedLibrary {
public:
    // Opens the library by its file name, such as "libcurl.so.4". Check `error()` before use.
    explicit SharedLibrary(const std::string& file);

    // Sets `function` to the library's function of that name; a name the library lacks is
    // remembered, and `function` is left null.
    template <typename Function>
    void take(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(find(name));
    }

    // Why the library or one of the functions taken so far is missing: "libcurl.so.4: cannot
    // open shared object file ...", "libcurl.so.4 has no curl_multi_poll"; empty when all is there.
    const std::string& error() const { return error_; }

private:
    void* find(const char* name);

    std::string file_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace brainlure
