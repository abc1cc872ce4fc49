/*
 * Keeps leaderboard changes in an append-only file of checksummed records that can be read back
 * after a crash. append writes to the current file without waiting for the disk, and sync later
 * flushes the files marked unsynced. rotate sets a grown file aside as FILE.old and starts a fresh
 * one, until dropOld removes the old one. append, rotate, dropOld and clear use the file pointers
 * without the lock, so they must not overlap each other; sync may run beside them, as fileMutex_
 * covers each swap of the pointers and shared ownership keeps a file open while it is synced.
 */
#include "server/ScoreJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "server/Store.h"

namespace brainlure::server {
namespace fs = std::filesystem;

// Each record on the file: its payload's length (4 bytes), the CRC-32 of the payload (4 bytes),
// and the payload: sequence (8), kind (1), id, game and user (each a 2-byte length and its
// bytes), value (8); every number little-endian.
namespace {

constexpr std::size_t kFrameHead = 8;
// Far above any record the leaderboard's limits allow; a longer length is damage.
constexpr std::uint32_t kLongestPayload = 1 << 16;

// Lowest byte first: 300 in 2 bytes becomes 0x2c, 0x01. Higher bits that do not fit in `bytes` are
// dropped.
void putNumber(std::string& out, std::uint64_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((number >> (8 * i)) & 0xff));
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size(), 2);
    out += text;
}

std::uint32_t checksum(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string frameOf(const JournalRecord& record) {
    std::string payload;
    payload.reserve(32 + record.score.id.size() + record.score.game.size() +
                    record.score.user.size());
    putNumber(payload, record.sequence, 8);
    putNumber(payload, static_cast<std::uint8_t>(record.kind), 1);
    putText(payload, record.score.id);
    putText(payload, record.score.game);
    putText(payload, record.score.user);
    // The cast keeps the bit pattern, so a negative value comes back unchanged through the
    // opposite cast in parsePayload.
    putNumber(payload, static_cast<std::uint64_t>(record.score.value), 8);
    // This also guards the 2-byte text lengths: the fixed parts take 23 bytes, so in a payload
    // that passes no text exceeds 65513 bytes and no length was cut.
    if (payload.size() > kLongestPayload) {
        throw StoreError("leaderboard journal: a record of " + std::to_string(payload.size()) +
                         " bytes is too long");
    }
    std::string frame;
    frame.reserve(kFrameHead + payload.size());
    putNumber(frame, payload.size(), 4);
    putNumber(frame, checksum(payload), 4);
    frame += payload;
    return frame;
}

// Reads the numbers and texts of one payload, failing on any that runs past its end.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}

    bool number(std::uint64_t& number, std::size_t size) {
        // Checked before anything is touched, so a failed read leaves the number and the position
        // as they were.
        if (bytes_.size() < size) return false;
        number = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // over the higher bytes.
            number |= std::uint64_t(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        }
        bytes_.remove_prefix(size);
        return true;
    }
    bool text(std::string& text) {
        std::uint64_t size = 0;
        if (!number(size, 2) || bytes_.size() < size) return false;
        text.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    bool finished() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

bool parsePayload(std::string_view payload, JournalRecord& record) {
    PayloadReader reader(payload);
    std::uint64_t kind = 0;
    std::uint64_t value = 0;
    // The reads must follow the order in which frameOf writes, and finished() refuses a payload
    // with bytes left over.
    if (!reader.number(record.sequence, 8) || !reader.number(kind, 1) ||
        !reader.text(record.score.id) || !reader.text(record.score.game) ||
        !reader.text(record.score.user) || !reader.number(value, 8) || !reader.finished()) {
        return false;
    }
    if (kind != std::uint64_t(JournalRecord::Kind::Add) &&
        kind != std::uint64_t(JournalRecord::Kind::Update)) {
        return false;
    }
    record.kind = static_cast<JournalRecord::Kind>(kind);
    record.score.value = static_cast<std::int64_t>(value);
    return true;
}

// The whole records at the start of `bytes`, in order; `whole` is where the first torn or
// damaged one begins (the size when there is none).
std::vector<JournalRecord> parseRecords(std::string_view bytes, std::size_t& whole) {
    std::vector<JournalRecord> records;
    std::size_t at = 0;
    // `at` never passes the end, so the subtraction cannot wrap; fewer than 8 bytes left count as
    // a torn record.
    while (bytes.size() - at >= kFrameHead) {
        std::uint64_t length = 0;
        std::uint64_t sum = 0;
        PayloadReader head(bytes.substr(at, kFrameHead));
        head.number(length, 4);
        head.number(sum, 4);
        // Tested before substr, which would silently shorten the payload. In a 100-byte file whose
        // first record ends at 48, a second claiming 60 bytes has only 44 left, so reading stops
        // with `whole` at 48.
        if (length > kLongestPayload || bytes.size() - at - kFrameHead < length) break;
        const std::string_view payload = bytes.substr(at + kFrameHead, length);
        JournalRecord record;
        // A tail of zero bytes passes the checksum, as the CRC-32 of an empty payload is 0, and is
        // refused by parsePayload.
        if (checksum(payload) != sum || !parsePayload(payload, record)) break;
        // Sequences must rise strictly within one file; a repeated or lower one ends the reading
        // like damage does.
        if (!records.empty() && record.sequence <= records.back().sequence) break;
        records.push_back(std::move(record));
        at += kFrameHead + length;
    }
    whole = at;
    return records;
}

std::string failure(const std::string& what, const fs::path& file, int error) {
    return "leaderboard journal: cannot " + what + " " + file.string() + ": " +
           std::strerror(error);
}

int openFile(const fs::path& file, int flags) {
    // With O_APPEND each write lands at the file's present end, so after a cut the next record
    // starts right where the cut was made.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | flags, 0644);
    if (descriptor < 0) throw StoreError(failure("open", file, errno));
    return descriptor;
}

}  // namespace

struct ScoreJournal::File {
    File(fs::path name, int descriptor) : path(std::move(name)), descriptor(descriptor) {
        struct stat status {};
        if (::fstat(descriptor, &status) == 0) size = static_cast<std::uintmax_t>(status.st_size);
    }
    // Runs when the last shared_ptr goes, which may be the copy a running sync holds.
    ~File() { ::close(descriptor); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The records of the file; a torn or damaged end is cut off and reported.
    std::vector<JournalRecord> recover() {
        std::string bytes(size, '\0');
        std::size_t read = 0;
        while (read < bytes.size()) {
            const ssize_t count = ::pread(descriptor, bytes.data() + read, bytes.size() - read,
                                          static_cast<off_t>(read));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throw StoreError(failure("read", path, errno));
            if (count == 0) break;
            read += static_cast<std::size_t>(count);
        }
        bytes.resize(read);
        std::size_t whole = 0;
        std::vector<JournalRecord> records = parseRecords(bytes, whole);
        if (whole < size) {
            if (::ftruncate(descriptor, static_cast<off_t>(whole)) != 0) {
                throw StoreError(failure("cut the damaged end off", path, errno));
            }
            std::fprintf(stderr,
                         "%s: dropped the last %ju bytes, a torn or damaged record and all after "
                         "it\n",
                         path.c_str(), size - whole);
            size = whole;
            // The cut itself has to reach the disk, so the next sync includes this file.
            unsynced = true;
        }
        return records;
    }

    const fs::path path;
    const int descriptor;
    std::uintmax_t size = 0;  // written by the journal's one appending thread at a time
    std::atomic<bool> unsynced{false};
};

ScoreJournal::ScoreJournal(fs::path file, Write write)
    : path_(std::move(file)), write_(write ? std::move(write) : Write(::write)) {
    current_ = std::make_shared<File>(path_, openFile(path_, O_CREAT));
    // An old file left by an earlier run is taken up again: recover reads it, and rotate refuses
    // until dropOld has removed it.
    if (fs::exists(oldFile())) old_ = std::make_shared<File>(oldFile(), openFile(oldFile(), 0));
}

ScoreJournal::~ScoreJournal() = default;

fs::path ScoreJournal::oldFile() const {
    fs::path old = path_;
    old += ".old";
    return old;
}

std::vector<JournalRecord> ScoreJournal::recover() {
    // The old file was filled before the current one, so reading it first keeps the records in the
    // order they were written.
    std::vector<JournalRecord> records = old_ ? old_->recover() : std::vector<JournalRecord>();
    for (JournalRecord& record : current_->recover()) records.push_back(std::move(record));
    return records;
}

// Puts the whole record on the file or throws; returning means written, not yet synced.
void ScoreJournal::append(const JournalRecord& record) {
    if (broken_) throw StoreError("leaderboard journal: " + path_.string() + " cannot be written");
    const std::string frame = frameOf(record);
    File& file = *current_;
    std::size_t written = 0;
    while (written < frame.size()) {
        const ssize_t count =
            write_(file.descriptor, frame.data() + written, frame.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // Kept before ftruncate can change errno; a write of 0 bytes sets none, so it is
            // reported as a full disk.
            const int error = count < 0 ? errno : ENOSPC;
            // A part of a record left on the file would end the journal there at the next start,
            // with every record written after it.
            if (written > 0 && ::ftruncate(file.descriptor, static_cast<off_t>(file.size)) != 0) {
                broken_ = true;
            }
            throw StoreError(failure("write", path_, error));
        }
        written += static_cast<std::size_t>(count);
    }
    file.size += frame.size();
    file.unsynced = true;
}

void ScoreJournal::sync() {
    std::shared_ptr<File> files[2];
    bool directory = false;
    {
        // Only the pointers are copied under the lock, so rotate and dropOld need not wait for the
        // disk.
        std::lock_guard lock(fileMutex_);
        files[0] = old_;
        files[1] = current_;
        directory = std::exchange(directoryChanged_, false);
    }
    for (const std::shared_ptr<File>& file : files) {
        // The mark is cleared before fdatasync, so a record appended meanwhile sets it again and
        // the next sync covers it; clearing it afterwards could lose that record's mark.
        if (!file || !file->unsynced.exchange(false)) continue;
        if (::fdatasync(file->descriptor) != 0) {
            file->unsynced = true;
            std::fprintf(stderr, "%s\n", failure("sync", file->path, errno).c_str());
        }
    }
    // Renaming, creating and removing files change the directory, which fdatasync on the files
    // does not cover. A bare file name has no parent path, hence the ".".
    if (directory) {
        const fs::path folder = path_.parent_path().empty() ? "." : path_.parent_path();
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0 || ::fsync(descriptor) != 0) {
            std::fprintf(stderr, "%s\n", failure("sync", folder, errno).c_str());
            std::lock_guard lock(fileMutex_);
            directoryChanged_ = true;
        }
        if (descriptor >= 0) ::close(descriptor);
    }
}

bool ScoreJournal::rotate(std::uintmax_t atLeast) {
    // While an old file exists the rename would replace it, and its records with it, so rotation
    // waits for dropOld.
    if (old_ || current_->size < atLeast || broken_ || !rotates_) return false;
    // After a failure the journal stays one growing file, said once.
    rotates_ = false;
    if (::rename(path_.c_str(), oldFile().c_str()) != 0) {
        std::fprintf(stderr, "%s\n", failure("set aside", path_, errno).c_str());
        return false;
    }
    const int descriptor =
        ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
    if (descriptor < 0) {
        std::fprintf(stderr, "%s\n", failure("start a fresh", path_, errno).c_str());
        // The records go on into the same file, under its own name again when it can have it
        // (the next start reads FILE.old before FILE, so the order holds either way).
        ::rename(oldFile().c_str(), path_.c_str());
        return false;
    }
    rotates_ = true;
    auto fresh = std::make_shared<File>(path_, descriptor);
    // current_ moves with its unsynced mark, so records written just before the rotation are still
    // flushed by the next sync.
    std::lock_guard lock(fileMutex_);
    old_ = std::move(current_);
    current_ = std::move(fresh);
    directoryChanged_ = true;
    return true;
}

// Call only once the old file's records are kept elsewhere. A file already gone counts as removed;
// on another failure old_ stays, so a later call tries again.
void ScoreJournal::dropOld() {
    if (!old_) return;
    if (::unlink(oldFile().c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "%s\n", failure("remove", oldFile(), errno).c_str());
        return;
    }
    std::lock_guard lock(fileMutex_);
    old_.reset();
    directoryChanged_ = true;
}

void ScoreJournal::clear() {
    dropOld();
    File& file = *current_;
    if (file.size == 0) return;
    if (::ftruncate(file.descriptor, 0) != 0) {
        // Harmless: the records left are all kept elsewhere, and skipped at the next start.
        std::fprintf(stderr, "%s\n", failure("empty", path_, errno).c_str());
        return;
    }
    // append cuts a failed write back to this size; left at its former value, that cut would
    // stretch the emptied file with zeros.
    file.size = 0;
    file.unsynced = true;
}

}  // namespace brainlure::server
