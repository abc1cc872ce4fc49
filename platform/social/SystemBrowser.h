#pragma once

#include <functional>
#include <string>

namespace brainlure {

// Opens an address in the desktop's browser with xdg-open. `cannotOpen` (when given) is called
// on a thread of its own when xdg-open cannot be started or ends with a failure (no browser,
// no display); a browser that keeps running counts as showing the page.
void openInSystemBrowser(const std::string& url, std::function<void()> cannotOpen = {});

}  // namespace brainlure
