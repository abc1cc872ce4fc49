#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brainlure {

enum class Folder {
    Documents,  // private, writable, persistent: the question banks, the settings file
    Temporary,  // may be cleared by the system: the cached profile picture
    Bundle,     // the game's own files, shipped with it: read only
};

// The app's two folders. File names are plain names inside a folder, never paths: a name with
// a separator or ".." is refused.
class Files {
public:
    // Creates the documents and temporary folders when they do not exist yet.
    Files(std::filesystem::path documents, std::filesystem::path temporary,
          std::filesystem::path bundle = {});

    const std::filesystem::path& folder(Folder folder) const {
        switch (folder) {
            case Folder::Documents:
                return documents_;
            case Folder::Temporary:
                return temporary_;
            case Folder::Bundle:
                break;
        }
        return bundle_;
    }

    // The path of a file in a folder, or nothing for a name that is not a plain file name.
    std::optional<std::filesystem::path> pathOf(Folder folder, std::string_view name) const;

    bool exists(Folder folder, std::string_view name) const;
    // Whether the file can be opened for reading.
    bool canOpen(Folder folder, std::string_view name) const;
    // The file's bytes, or nothing when it is missing, unreadable or larger than `limit`.
    std::optional<std::string> read(Folder folder, std::string_view name,
                                    std::size_t limit = 64 * 1024 * 1024) const;
    // Replaces the file as a whole: the bytes go to a temporary file in the same folder, which is
    // flushed and renamed over the old one, so a reader never sees half a file and a failed
    // write keeps the old one.
    bool writeAtomically(Folder folder, std::string_view name, std::string_view bytes) const;
    // The same, giving the reason in the system's words when the file was not written ("No
    // space left on device"); empty when it was.
    std::string writeAtomicallyOrReason(Folder folder, std::string_view name,
                                        std::string_view bytes) const;

    // Moves a file that cannot be used out of the way, to the first free name of the form
    // "custom_questions.unusable.json", "custom_questions.unusable-2.json" ... beside it, so
    // that nothing written later replaces it. The new name, or nothing when it cannot be moved.
    std::optional<std::string> keepAside(Folder folder, std::string_view name) const;

    // Removes the temporary files that writes cut short (the app killed half-way) left in the
    // documents and temporary folders. Called once at start, before anything is written.
    std::size_t removeInterruptedWrites() const;

    // Removes the file; true when it is gone (or was never there).
    bool remove(Folder folder, std::string_view name) const;

    static bool isPlainFileName(std::string_view name);

private:
    std::filesystem::path documents_;
    std::filesystem::path temporary_;
    std::filesystem::path bundle_;
};

// The same for any path (used by the platform's own stores too).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// Empty when written, else the reason.
std::string writeFileAtomicallyOrReason(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    std::size_t limit = 64 * 1024 * 1024);

}  // namespace brainlure
