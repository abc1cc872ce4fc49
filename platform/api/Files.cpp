/*
 * Reads, replaces and removes the game's files by plain name inside its folders. A write fills a
 * hidden temporary file next to the target, flushes it and renames it over the target, so the old
 * content stays until the new is complete. The methods that take a folder and a name pass them
 * through pathOf, which refuses anything but a plain name, and those that change a file turn the
 * bundle away first. removeInterruptedWrites knows leftovers only by the shape of the names a
 * write makes, so both must change together.
 */
#include "platform/api/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace brainlure {
namespace fs = std::filesystem;

namespace {

// A write in progress is a hidden file named after the one it replaces: ".settings.json.Ab12Cd"
// (and a download's ".settings.json.part-Ab12Cd").
constexpr std::string_view kTemporaryPrefix = ".";
constexpr std::size_t kTemporarySuffixLength = 7;  // ".XXXXXX"

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // One write may take only part of the bytes: of 10000, 4096 written leave 5904 for the
        // next round. An interruption by a signal is retried, and on false errno still holds the
        // reason for the caller.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Flushes the folder's entry, without which a power cut could undo the rename. A failure is
// ignored, since the new file is already in place.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Why a write failed, in the player's words where the game has them, else in the system's.
std::string writeFailureWords(int error, const fs::path& path) {
    switch (error) {
        case EISDIR:
            return path.filename().string() + " is a folder, not a file";
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk can only be read";
        case EACCES:
        case EPERM:
            return "the folder " + path.parent_path().string() + " cannot be written to";
        default:
            return std::strerror(error);
    }
}

}  // namespace

std::string writeFileAtomicallyOrReason(const fs::path& path, std::string_view bytes) {
    // The temporary file must share the target's folder, because rename cannot cross file systems;
    // a bare name uses the current folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern =
        (folder / (std::string(kTemporaryPrefix) + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return writeFailureWords(errno, path);
    int error = 0;
    // The first failure is saved at once, before close or unlink can overwrite errno. Close is
    // checked too, as a write error may surface only there.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(pattern.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(pattern.c_str());
        return writeFailureWords(error, path);
    }
    syncFolder(folder);
    return {};
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes) {
    return writeFileAtomicallyOrReason(path, bytes).empty();
}

std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken is refused rather than returned short; an empty
    // file gives an empty string, not nothing.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return std::nullopt;
    return bytes;
}

namespace {

// Folders are kept absolute, so that a file's path means the same wherever it is used (a
// picture is drawn from its path, while assets are named relative to their own folder).
fs::path absoluteFolder(fs::path folder) {
    if (folder.empty()) return folder;
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    // Works on the text alone, turning /a/b/../c into /a/c, so it does not matter that the
    // constructor creates the folders only afterwards.
    return error ? folder : absolute.lexically_normal();
}

}  // namespace

Files::Files(fs::path documents, fs::path temporary, fs::path bundle)
    : documents_(absoluteFolder(std::move(documents))),
      temporary_(absoluteFolder(std::move(temporary))),
      bundle_(absoluteFolder(std::move(bundle))) {
    std::error_code error;
    // Failures are not reported here; they show when a file is later written. The bundle is only
    // read, so it is not created.
    fs::create_directories(documents_, error);
    fs::create_directories(temporary_, error);
}

bool Files::isPlainFileName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the searched set; a NUL inside a name would cut the
    // path short when it reaches the system. "..a" passes, "../a" does not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<fs::path> Files::pathOf(Folder which, std::string_view name) const {
    if (!isPlainFileName(name)) return std::nullopt;
    return folder(which) / fs::path(std::string(name));
}

bool Files::exists(Folder which, std::string_view name) const {
    const auto path = pathOf(which, name);
    std::error_code error;
    return path && fs::exists(*path, error);
}

bool Files::canOpen(Folder which, std::string_view name) const {
    const auto path = pathOf(which, name);
    if (!path) return false;
    std::error_code error;
    if (!fs::is_regular_file(*path, error)) return false;
    std::ifstream in(*path, std::ios::binary);
    return static_cast<bool>(in);
}

std::optional<std::string> Files::read(Folder which, std::string_view name,
                                       std::size_t limit) const {
    const auto path = pathOf(which, name);
    if (!path) return std::nullopt;
    return readFile(*path, limit);
}

bool Files::writeAtomically(Folder which, std::string_view name, std::string_view bytes) const {
    if (which == Folder::Bundle) return false;
    const auto path = pathOf(which, name);
    return path && writeFileAtomically(*path, bytes);
}

std::string Files::writeAtomicallyOrReason(Folder which, std::string_view name,
                                           std::string_view bytes) const {
    if (which == Folder::Bundle) return "the game's own files are read only";
    const auto path = pathOf(which, name);
    if (!path) return "not a file name";
    return writeFileAtomicallyOrReason(*path, bytes);
}

std::optional<std::string> Files::keepAside(Folder which, std::string_view name) const {
    if (which == Folder::Bundle) return std::nullopt;
    const auto path = pathOf(which, name);
    if (!path) return std::nullopt;
    const fs::path plain(std::string{name});
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    // For "a.tar.gz" the tries are "a.tar.unusable.gz", "a.tar.unusable-2.gz" and so on up to 999.
    for (int number = 1; number < 1000; ++number) {
        const std::string aside = stem + ".unusable" +
                                  (number == 1 ? std::string() : "-" + std::to_string(number)) +
                                  extension;
        std::error_code error;
        const fs::path target = folder(which) / aside;
        // The link itself is examined, so even a dangling link counts as taken, and so does a name
        // whose state cannot be read.
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) continue;
        fs::rename(*path, target, error);
        if (error) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

std::size_t Files::removeInterruptedWrites() const {
    std::size_t removed = 0;
    for (const fs::path& where : {documents_, temporary_}) {
        std::error_code error;
        for (fs::directory_iterator it(where, error), end; !error && it != end;
             it.increment(error)) {
            const std::string file = it->path().filename().string();
            if (file.size() <= kTemporaryPrefix.size() + kTemporarySuffixLength ||
                file.rfind(kTemporaryPrefix, 0) != 0) {
                continue;
            }
            // Only names made by a write: the prefix, the name of a file, and the random part.
            const std::string_view inner = std::string_view(file).substr(
                kTemporaryPrefix.size(),
                file.size() - kTemporaryPrefix.size() - kTemporarySuffixLength);
            // ".settings.json.Ab12Cd" has 21 characters: 1 for the prefix, 13 for "settings.json"
            // and 7 for this suffix.
            const std::string_view suffix =
                std::string_view(file).substr(file.size() - kTemporarySuffixLength);
            if (suffix.front() != '.' && suffix.front() != '-') continue;
            // Spares other hidden files: ".config.backup" also ends in a dot and six characters,
            // but its middle part "config" has no dot.
            if (inner.find('.') == std::string_view::npos) continue;
            std::error_code ignored;
            if (!it->is_regular_file(ignored)) continue;
            if (fs::remove(it->path(), ignored)) ++removed;
        }
    }
    return removed;
}

bool Files::remove(Folder which, std::string_view name) const {
    if (which == Folder::Bundle) return false;
    const auto path = pathOf(which, name);
    if (!path) return false;
    std::error_code error;
    fs::remove(*path, error);
    // Removing a missing file sets no error, so the result rests on the error and not on what
    // remove returns.
    return !error;
}

}  // namespace brainlure
