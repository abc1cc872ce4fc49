#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "game/quiz/QuestionBank.h"

namespace brainlure {

class Files;

// Bank files read and parsed ahead on a worker thread, so that building a subject screen finds
// its lists ready instead of parsing megabytes on the event thread. What `load` gives is always
// what the file holds at that moment: a prepared bank is used only when it was made from the very
// bytes the file holds now, and otherwise the file is parsed there and then, as loadBank would.
// prepare and load run on the event thread; the parsing on the worker alone.
class PreparedBanks {
public:
    // `files` must outlive this.
    explicit PreparedBanks(const Files& files);
    // Waits for the bank being parsed, if any; the rest of the work is dropped.
    ~PreparedBanks();
    PreparedBanks(const PreparedBanks&) = delete;
    PreparedBanks& operator=(const PreparedBanks&) = delete;

    // Reads and parses the subject's file in the documents folder on the worker, in the order
    // asked; a subject already waiting keeps its place.
    void prepare(const Subject& subject);
    // The subject's bank as its file holds it now, with loadBank's reasons when it cannot be
    // read. The prepared copy is taken, and the file prepared again for the next build.
    std::variant<QuestionBank, BankError> load(const Subject& subject);

private:
    struct Prepared {
        std::string bytes;  // the file as it was read
        QuestionBank bank;
    };
    void work();

    const Files& files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<const Subject*> queued_;
    const Subject* parsing_ = nullptr;
    std::map<const Subject*, Prepared> prepared_;
    bool stopping_ = false;
    std::thread worker_;  // last: it starts once everything above is there
};

}  // namespace brainlure
