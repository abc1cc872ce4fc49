#pragma once

#include <curl/curl.h>

#include <string>

namespace brainlure {

// The libcurl functions the HTTP client calls, taken from the library while the game runs, so
// that libcurl and the libraries it brings (TLS, SSH, LDAP, Kerberos ...) are not loaded at the
// game's start.
struct CurlFunctions {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_wakeup) multiWakeup;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
};

// The library of that file name, loaded and initialised by the first call for it (which blocks
// while it loads, some milliseconds) and the same for every later call, from any thread. Null,
// with the reason in `error`, when the library or one of the functions is missing.
const CurlFunctions* loadCurl(const std::string& file, std::string& error);

}  // namespace brainlure
