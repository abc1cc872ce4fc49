#pragma once

#include <array>
#include <string>

namespace brainlure {

struct Services;
struct Subject;

// The eight built-in banks, in the order their downloads start.
const std::array<const Subject*, 8>& bankDownloadOrder();

// The configured download link of a subject's bank.
const std::string& bankLink(const Services& services, const Subject& subject);

// Starts the eight downloads one after another without waiting for any. Each replaces its file
// in the documents folder only with a complete body that is a playable bank; all share one
// handler, which writes only console lines ("Progress Phase: began", "Download Successful",
// "Network error - download failed").
void startBankDownloads(Services& services);

}  // namespace brainlure
