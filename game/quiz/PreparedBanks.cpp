/*
 * Lets the event thread and one worker share prepared banks through a queue, a map and a mark for
 * the subject under way, all guarded by one mutex. The worker takes subjects from the queue, reads
 * and parses them unlocked, and stores each result beside its source bytes. A load compares those
 * bytes with a fresh read, takes the bank when they match, and queues the subject again.
 */
#include "game/quiz/PreparedBanks.h"

#include <algorithm>
#include <utility>

#include "platform/api/Files.h"

namespace brainlure {

PreparedBanks::PreparedBanks(const Files& files) : files_(files), worker_([this] { work(); }) {}

PreparedBanks::~PreparedBanks() {
    {
        // The flag is set under the mutex so that the worker cannot test it, miss the wake-up and
        // then sleep for good, which would hang the join.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void PreparedBanks::prepare(const Subject& subject) {
    {
        std::lock_guard lock(mutex_);
        // Subjects are told apart by address, so the object must outlive its place here. One being
        // parsed has already left the queue and can be queued again, which picks up a file changed
        // meanwhile.
        if (std::find(queued_.begin(), queued_.end(), &subject) != queued_.end()) return;
        queued_.push_back(&subject);
    }
    changed_.notify_all();
}

std::variant<QuestionBank, BankError> PreparedBanks::load(const Subject& subject) {
    const auto bytes = files_.read(Folder::Documents, subject.bankFile, kBankSizeLimit);
    if (!bytes) return loadBank(files_, subject);
    std::optional<QuestionBank> ready;
    {
        std::unique_lock lock(mutex_);
        // A parse under way is nearly done; starting another here would only take longer.
        changed_.wait(lock, [&] { return parsing_ != &subject; });
        const auto it = prepared_.find(&subject);
        if (it != prepared_.end() && it->second.bytes == *bytes) ready = std::move(it->second.bank);
        // A copy whose bytes differ is dropped as well, as it is stale.
        if (it != prepared_.end()) prepared_.erase(it);
    }
    prepare(subject);
    if (ready) return std::move(*ready);
    auto parsed = parseBank(*bytes, subject);
    if (std::holds_alternative<QuestionBank>(parsed)) return parsed;
    return loadBank(files_, subject);  // for the reason, in loadBank's words
}

void PreparedBanks::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        const Subject* subject = queued_.front();
        queued_.pop_front();
        parsing_ = subject;
        // Reading and parsing run unlocked, so prepare and load are not held up; parsing_ tells
        // load which subject to wait for.
        lock.unlock();
        auto bytes = files_.read(Folder::Documents, subject->bankFile, kBankSizeLimit);
        std::optional<Prepared> made;
        if (bytes) {
            auto parsed = parseBank(*bytes, *subject);
            if (auto* bank = std::get_if<QuestionBank>(&parsed)) {
                made = Prepared{std::move(*bytes), std::move(*bank)};
            }
        }
        lock.lock();
        if (made) {
            prepared_.insert_or_assign(subject, std::move(*made));
        } else {
            // A failed read or parse also discards the subject's earlier copy.
            prepared_.erase(subject);
        }
        // Cleared under the same lock that stored the result, so a load waiting for this subject
        // finds the outcome in place when it wakes.
        parsing_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace brainlure
