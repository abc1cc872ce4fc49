/*
 * Resolves libcurl's entry points at run time into a function table and keeps one result per file
 * name for the life of the process. A lookup under a lock either finds the stored result or opens
 * the library, fills the table and initialises libcurl before anyone can use it.
 */
#include "platform/curl/CurlLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/api/SharedLibrary.h"

namespace brainlure {
namespace {

// Holds either a table and an empty error, or a null table and the reason.
struct Loaded {
    std::unique_ptr<CurlFunctions> functions;
    std::string error;
};

Loaded open(const std::string& file) {
    SharedLibrary library(file);
    auto f = std::make_unique<CurlFunctions>();
    library.take(f->globalInit, "curl_global_init");
    library.take(f->easyInit, "curl_easy_init");
    library.take(f->easyCleanup, "curl_easy_cleanup");
    library.take(f->easySetopt, "curl_easy_setopt");
    library.take(f->easyGetinfo, "curl_easy_getinfo");
    library.take(f->easyPerform, "curl_easy_perform");
    library.take(f->easyStrerror, "curl_easy_strerror");
    library.take(f->multiInit, "curl_multi_init");
    library.take(f->multiCleanup, "curl_multi_cleanup");
    library.take(f->multiAddHandle, "curl_multi_add_handle");
    library.take(f->multiRemoveHandle, "curl_multi_remove_handle");
    library.take(f->multiPerform, "curl_multi_perform");
    library.take(f->multiPoll, "curl_multi_poll");
    library.take(f->multiWakeup, "curl_multi_wakeup");
    library.take(f->multiInfoRead, "curl_multi_info_read");
    library.take(f->slistAppend, "curl_slist_append");
    library.take(f->slistFreeAll, "curl_slist_free_all");
    // Must come before the first call through the table, since a function that was not found
    // cannot be called.
    if (!library.error().empty()) return {nullptr, library.error()};
    if (f->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return {nullptr, file + " could not start"};
    return {std::move(f), {}};
}

}  // namespace

const CurlFunctions* loadCurl(const std::string& file, std::string& error) {
    // Kept to the very end of the process, past every static destructor that might still send.
    static std::mutex mutex;
    static auto& libraries = *new std::map<std::string, Loaded>;
    // Held while loading too, so a second thread asking meanwhile waits instead of initialising
    // libcurl again.
    std::lock_guard lock(mutex);
    auto it = libraries.find(file);
    // A failure is stored as well: a second call for a missing file returns null with the same
    // error, without another attempt.
    if (it == libraries.end()) it = libraries.emplace(file, open(file)).first;
    error = it->second.error;
    return it->second.functions.get();
}

}  // namespace brainlure
