#include "platform/curl/CurlHttp.h"
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/curl/CurlLibrary.h"

namespace brainlure {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Listener = std::function<void(const DownloadEvent&)>;

constexpr const char* kUserAgent = "Brainlure/1.0";
constexpr const char* kAllowedProtocols = "http,https";
// Keeps a fast transfer from flooding the event thread: at most four progress events a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr std::size_t kBlockingBodyLimit = 8 * 1024 * 1024;

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

std::string statusError(long status) {
    return "HTTP " + std::to_string(status);
}

long responseStatus(const CurlFunctions& curl, CURL* easy) {
    long status = 0;
    curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Short texts for the console. curl's own texts are generic too: none of them holds the
// address, so a key in a query string never reaches a log line.
std::string describe(const CurlFunctions& curl, CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_CONNECT:
            return "could not connect";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "could not resolve the host";
        case CURLE_OPERATION_TIMEDOUT:
            return "timed out";
        case CURLE_PARTIAL_FILE:
            return "the body was cut off";
        case CURLE_FILESIZE_EXCEEDED:
            return "the body is larger than the limit";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "not an http or https address";
        case CURLE_TOO_MANY_REDIRECTS:
            return "too many redirects";
        default:
            return curl.easyStrerror(result);
    }
}

// The settings a download and the blocking GET share.
void applyCommonOptions(const CurlFunctions& curl, CURL* easy, const std::string& url,
                        long maxRedirects) {
    curl.easySetopt(easy, CURLOPT_URL, url.c_str());
    curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl.easySetopt(easy, CURLOPT_USERAGENT, kUserAgent);
    // Several threads use curl: it must not arm alarms for DNS timeouts.
    curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The characters of an HTTP token: a method or a header's name.
bool isToken(std::string_view text) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               kMarks.find(c) != std::string_view::npos;
    });
}

// Why a request cannot be sent as it is (nothing when it can): a header line broken by a
// line end would let a value smuggle in headers of its own.
std::string malformed(const HttpRequest& request) {
    if (!isToken(request.method)) return "not a request method";
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name)) return "not a header name";
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return "a header value holds a line end";
        }
    }
    return {};
}

// Owns an easy handle for the length of a scope.
class EasyHandle {
public:
    explicit EasyHandle(const CurlFunctions& curl) : curl_(curl), handle_(curl.easyInit()) {}
    ~EasyHandle() { curl_.easyCleanup(handle_); }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return handle_; }

private:
    const CurlFunctions& curl_;
    CURL* handle_;
};

}  // namespace

// Everything the worker thread shares with the event thread, and the transfers it runs.
struct CurlHttp::Worker {
    // One download from its request to its Ended event. Only the worker thread touches it.
    struct Transfer {
        Worker* worker = nullptr;
        DownloadRequest request;
        std::shared_ptr<const Listener> listener;
        fs::path destination;
        fs::path temporary;  // empty once renamed over the destination
        int fd = -1;
        CURL* easy = nullptr;
        std::uint64_t received = 0;
        bool began = false;
        std::string failure;  // why a callback stopped the transfer
        Clock::time_point lastProgress;
    };

    // One request from its start to its result. Only the worker thread touches it.
    struct Exchange {
        HttpRequest request;
        std::function<void(const HttpResult&)> listener;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;     // the response's, as it arrives
        std::string failure;  // why a callback stopped the transfer
    };

    // How far the worker has got with libcurl.
    enum class Library { Held, Released, Loaded, Missing };

    // A held worker's thread starts only once the library is let in: until then the process
    // has one idle thread less.
    Worker(Files& files, TaskQueue& queue, Options options)
        : files(files), queue(queue), options(std::move(options)) {
        if (!this->options.deferLibrary) {
            std::lock_guard lock(mutex);
            releaseLocked();
        }
    }

    ~Worker() {
        alive->store(false);
        {
            std::lock_guard lock(mutex);
            stopping = true;
            wakeLocked();
        }
        if (thread.joinable()) thread.join();
        if (multi) curl.multiCleanup(multi);
    }

    Files& files;
    TaskQueue& queue;
    const Options options;
    // Cleared on destruction; events still queued then are dropped instead of delivered.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    // Set by the worker before `library` becomes Loaded, and not changed after.
    CurlFunctions curl{};
    CURLM* multi = nullptr;

    mutable std::mutex mutex;
    std::condition_variable idle;
    std::condition_variable changed;                 // the library's state, work to do, stopping
    Library library = Library::Held;                 // guarded by mutex
    std::string libraryError;                        // guarded by mutex
    std::vector<std::unique_ptr<Transfer>> pending;  // guarded by mutex
    std::vector<std::unique_ptr<Exchange>> pendingExchanges;  // guarded by mutex
    std::size_t active = 0;                                   // guarded by mutex
    bool stopping = false;                                    // guarded by mutex

    // Tells the worker that there is something to do, wherever it waits. Under `mutex`.
    void wakeLocked() {
        if (library == Library::Loaded) {
            curl.multiWakeup(multi);
        } else {
            changed.notify_all();
        }
    }

    // Lets a held worker load the library, and starts its thread. Under `mutex`.
    void releaseLocked() {
        if (library != Library::Held) return;
        library = Library::Released;
        thread = std::thread([this] { run(); });
    }

    // Lets a held worker load the library; the functions once it has, or null when it could
    // not (`libraryError` says why).
    const CurlFunctions* awaitLibrary() {
        std::unique_lock lock(mutex);
        releaseLocked();
        changed.wait(lock,
                     [&] { return library == Library::Loaded || library == Library::Missing; });
        return library == Library::Loaded ? &curl : nullptr;
    }

    // Opens libcurl once released; false when the worker is to stop first. A library that
    // cannot be loaded leaves the worker failing every transfer at once.
    bool openLibrary() {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || library == Library::Released; });
            if (stopping) return false;
        }
        std::string error;
        const CurlFunctions* loaded = loadCurl(options.library, error);
        CURLM* made = loaded ? loaded->multiInit() : nullptr;
        if (loaded && !made) error = "curl could not start";
        {
            std::lock_guard lock(mutex);
            if (made) {
                curl = *loaded;
                multi = made;
                library = Library::Loaded;
            } else {
                libraryError = error;
                library = Library::Missing;
            }
        }
        changed.notify_all();
        if (!made && options.libraryMissing) {
            queue.post([alive = alive, report = options.libraryMissing, error] {
                if (alive->load()) report(error);
            });
        }
        return true;
    }

    // Without libcurl: every transfer ends at once, with the reason.
    void failEverything() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock,
                         [&] { return stopping || !pending.empty() || !pendingExchanges.empty(); });
            if (stopping) break;
            auto incoming = std::exchange(pending, {});
            auto incomingExchanges = std::exchange(pendingExchanges, {});
            const std::string error = "no network: " + libraryError;
            lock.unlock();
            for (auto& transfer : incoming) complete(*transfer, error);
            for (auto& exchange : incomingExchanges) complete(*exchange, {true, 0, {}, error});
            lock.lock();
        }
    }

    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;    // worker thread only
    std::unordered_map<CURL*, std::unique_ptr<Exchange>> exchanges;  // worker thread only
    std::thread thread;

    void deliver(std::shared_ptr<const Listener> listener, DownloadEvent event) {
        queue.post([alive = alive, listener = std::move(listener), event = std::move(event)] {
            if (alive->load() && *listener) (*listener)(event);
        });
    }

    static DownloadEvent eventOf(const Transfer& transfer, DownloadEvent::Phase phase) {
        DownloadEvent event;
        event.phase = phase;
        event.url = transfer.request.url;
        event.file = transfer.request.file;
        event.bytes = transfer.received;
        if (transfer.easy) {
            event.status = responseStatus(transfer.worker->curl, transfer.easy);
            curl_off_t length = -1;
            transfer.worker->curl.easyGetinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                              &length);
            if (length > 0) event.expected = static_cast<std::uint64_t>(length);
        }
        return event;
    }

    void run() {
        if (!openLibrary()) return;
        if (!multi) {
            failEverything();
            return;
        }
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<std::unique_ptr<Exchange>> incomingExchanges;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                incoming.swap(pending);
                incomingExchanges.swap(pendingExchanges);
            }
            for (auto& transfer : incoming) start(std::move(transfer));
            for (auto& exchange : incomingExchanges) start(std::move(exchange));

            int stillRunning = 0;
            curl.multiPerform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* message = curl.multiInfoRead(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    finish(message->easy_handle, message->data.result);
                }
            }
            // Returns early on socket activity, on curl's own timers and on curl_multi_wakeup.
            curl.multiPoll(multi, nullptr, 0, 1000, nullptr);
        }
        cancelAll();
    }

    void start(std::unique_ptr<Transfer> transfer) {
        std::string pattern =
            (transfer->destination.parent_path() / ("." + transfer->request.file + ".part-XXXXXX"))
                .string();
        transfer->fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (transfer->fd < 0) {
            complete(*transfer, "could not create the file");
            return;
        }
        transfer->temporary = pattern;

        CURL* easy = curl.easyInit();
        if (!easy) {
            complete(*transfer, "curl could not start the transfer");
            return;
        }
        transfer->easy = easy;
        applyCommonOptions(curl, easy, transfer->request.url, options.maxRedirects);
        curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                        static_cast<long>(options.connectTimeout.count()));
        curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
        // Stops early when the server announces a length over the limit; a body of unknown
        // length is counted in onBody.
        if (transfer->request.sizeLimit > 0) {
            const auto limit = std::min<std::uint64_t>(transfer->request.sizeLimit,
                                                       std::numeric_limits<curl_off_t>::max());
            curl.easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
        }
        curl.easySetopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl.easySetopt(easy, CURLOPT_HEADERDATA, transfer.get());
        curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl.easySetopt(easy, CURLOPT_WRITEDATA, transfer.get());
        if (curl.multiAddHandle(multi, easy) != CURLM_OK) {
            complete(*transfer, "curl could not start the transfer");
            return;
        }
        running.emplace(easy, std::move(transfer));
    }

    // Called for every header line of every response, redirects included; the empty line ends
    // a response's headers.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line != "\r\n" && line != "\n") return length;
        const long status = responseStatus(transfer.worker->curl, transfer.easy);
        if (isSuccess(status) && !transfer.began) {
            transfer.began = true;
            transfer.lastProgress = Clock::now();
            transfer.worker->deliver(transfer.listener,
                                     eventOf(transfer, DownloadEvent::Phase::Began));
        } else if (status >= 400) {
            transfer.failure = statusError(status);
            return 0;  // no use reading an error page
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        if (!transfer.began) {
            // The body of a response that is not a 2xx one (a redirect without a target).
            transfer.failure = statusError(responseStatus(transfer.worker->curl, transfer.easy));
            return 0;
        }
        if (transfer.received + length > transfer.request.sizeLimit) {
            transfer.failure = "the body is larger than the limit";
            return 0;
        }
        if (!writeAll(transfer.fd, data, length)) {
            transfer.failure = "could not write the file";
            return 0;
        }
        transfer.received += length;
        if (transfer.request.reportProgress) {
            const auto now = Clock::now();
            if (now - transfer.lastProgress >= kProgressInterval) {
                transfer.lastProgress = now;
                transfer.worker->deliver(transfer.listener,
                                         eventOf(transfer, DownloadEvent::Phase::Progress));
            }
        }
        return length;
    }

    void finish(CURL* easy, CURLcode result) {
        if (auto exchange = exchanges.extract(easy); !exchange.empty()) {
            curl.multiRemoveHandle(multi, easy);
            finishExchange(*exchange.mapped(), result);
            return;
        }
        auto node = running.extract(easy);
        curl.multiRemoveHandle(multi, easy);
        if (node.empty()) return;
        Transfer& transfer = *node.mapped();
        std::string error;
        if (result != CURLE_OK) {
            error = transfer.failure.empty() ? describe(curl, result) : transfer.failure;
        } else if (const long status = responseStatus(curl, easy); !isSuccess(status)) {
            error = statusError(status);
        } else {
            error = commit(transfer);
        }
        complete(transfer, error);
    }

    // Puts a complete body in place; the reason when it could not.
    static std::string commit(Transfer& transfer) {
        const int fd = std::exchange(transfer.fd, -1);
        const bool synced = ::fsync(fd) == 0;
        if (::close(fd) != 0 || !synced) return "could not write the file";
        if (transfer.request.validate) {
            const auto limit = std::min<std::uint64_t>(transfer.request.sizeLimit,
                                                       std::numeric_limits<std::size_t>::max());
            const auto body = readFile(transfer.temporary, static_cast<std::size_t>(limit));
            if (!body) return "could not read the file back";
            std::string reason;
            try {
                reason = transfer.request.validate(*body);
            } catch (...) {
                reason = "the check failed";
            }
            if (!reason.empty()) return "rejected: " + reason;
        }
        if (::rename(transfer.temporary.c_str(), transfer.destination.c_str()) != 0) {
            return "could not replace the file";
        }
        transfer.temporary.clear();
        syncFolder(transfer.destination.parent_path());
        return {};
    }

    // Removes what is left on disk, frees the handle and reports the end (an error when `error`
    // is not empty); the transfer no longer counts as in flight.
    void complete(Transfer& transfer, const std::string& error) {
        discardFiles(transfer);
        DownloadEvent event = eventOf(transfer, DownloadEvent::Phase::Ended);
        event.isError = !error.empty();
        event.error = error;
        if (transfer.easy) curl.easyCleanup(std::exchange(transfer.easy, nullptr));
        endInFlight([&] { deliver(transfer.listener, std::move(event)); });
    }

    // Queues the last event of a download or request (`deliverLast`) as it stops counting in
    // flight, under one lock: a listener hearing of the end never still finds it in flight,
    // and a worker seen idle has every last event queued. The queue's lock is never held
    // around anything that takes this one, so posting under it is safe.
    template <typename Deliver>
    void endInFlight(Deliver deliverLast) {
        {
            std::lock_guard lock(mutex);
            --active;
            deliverLast();
        }
        idle.notify_all();
    }

    static void discardFiles(Transfer& transfer) {
        if (transfer.fd >= 0) ::close(std::exchange(transfer.fd, -1));
        if (!transfer.temporary.empty()) {
            ::unlink(transfer.temporary.c_str());
            transfer.temporary.clear();
        }
    }

    // On destruction: no more events, and no temporary file left behind.
    void cancelAll() {
        for (auto& [easy, transfer] : running) {
            curl.multiRemoveHandle(multi, easy);
            discardFiles(*transfer);
            curl.easyCleanup(easy);
        }
        running.clear();
        for (auto& [easy, exchange] : exchanges) {
            curl.multiRemoveHandle(multi, easy);
            curl.easyCleanup(easy);
            curl.slistFreeAll(exchange->headers);
        }
        exchanges.clear();
        {
            std::lock_guard lock(mutex);
            pending.clear();
            pendingExchanges.clear();
            active = 0;
        }
        idle.notify_all();
    }

    void deliver(std::function<void(const HttpResult&)> listener, HttpResult result) {
        queue.post([alive = alive, listener = std::move(listener), result = std::move(result)] {
            if (alive->load() && listener) listener(result);
        });
    }

    void start(std::unique_ptr<Exchange> exchange) {
        CURL* easy = curl.easyInit();
        if (!easy) {
            complete(*exchange, {true, 0, {}, "curl could not start the request"});
            return;
        }
        exchange->easy = easy;
        const HttpRequest& request = exchange->request;
        curl.easySetopt(easy, CURLOPT_URL, request.url.c_str());
        curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
        curl.easySetopt(easy, CURLOPT_USERAGENT, kUserAgent);
        curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A redirect is an answer like any other: following it would resend a signed request
        // to an address it was not signed for.
        curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        const long total = std::max<long>(1, static_cast<long>(request.timeout.count()));
        curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, total);
        curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                        std::min<long>(total, static_cast<long>(options.connectTimeout.count())));
        if (request.method == "GET" && request.body.empty()) {
            curl.easySetopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl.easySetopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            // The body stays in the request, which lives until the transfer ends.
            curl.easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                            static_cast<curl_off_t>(request.body.size()));
            curl.easySetopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            if (request.method != "POST") {
                curl.easySetopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            }
        }
        // No "Expect: 100-continue" round trip before a larger body; and no form type that the
        // caller did not ask for.
        exchange->headers = curl.slistAppend(exchange->headers, "Expect:");
        bool typed = false;
        for (const auto& [name, value] : request.headers) {
            typed = typed || equalsIgnoringCase(name, "Content-Type");
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            exchange->headers = curl.slistAppend(exchange->headers, line.c_str());
        }
        if (!typed) exchange->headers = curl.slistAppend(exchange->headers, "Content-Type:");
        curl.easySetopt(easy, CURLOPT_HTTPHEADER, exchange->headers);
        if (request.sizeLimit > 0) {
            const auto limit =
                std::min<std::uint64_t>(request.sizeLimit, std::numeric_limits<curl_off_t>::max());
            curl.easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
        }
        curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onAnswer);
        curl.easySetopt(easy, CURLOPT_WRITEDATA, exchange.get());
        if (curl.multiAddHandle(multi, easy) != CURLM_OK) {
            complete(*exchange, {true, 0, {}, "curl could not start the request"});
            return;
        }
        exchanges.emplace(easy, std::move(exchange));
    }

    static std::size_t onAnswer(char* data, std::size_t size, std::size_t count, void* user) {
        auto& exchange = *static_cast<Exchange*>(user);
        const std::size_t length = size * count;
        if (exchange.body.size() + length > exchange.request.sizeLimit) {
            exchange.failure = "the body is larger than the limit";
            return 0;
        }
        exchange.body.append(data, length);
        return length;
    }

    void finishExchange(Exchange& exchange, CURLcode result) {
        HttpResult answer;
        answer.status = responseStatus(curl, exchange.easy);
        if (result != CURLE_OK) {
            answer.isError = true;
            answer.error = exchange.failure.empty() ? describe(curl, result) : exchange.failure;
        } else {
            answer.body = std::move(exchange.body);
            char* location = nullptr;
            if (curl.easyGetinfo(exchange.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
                location) {
                answer.location = location;
            }
        }
        complete(exchange, std::move(answer));
    }

    // Frees the handle and reports the result; the request no longer counts as in flight.
    void complete(Exchange& exchange, HttpResult result) {
        if (exchange.easy) curl.easyCleanup(std::exchange(exchange.easy, nullptr));
        if (exchange.headers) curl.slistFreeAll(std::exchange(exchange.headers, nullptr));
        endInFlight([&] { deliver(std::move(exchange.listener), std::move(result)); });
    }
};

CurlHttp::CurlHttp(Files& files, TaskQueue& queue) : CurlHttp(files, queue, Options{}) {}

CurlHttp::CurlHttp(Files& files, TaskQueue& queue, Options options)
    : worker_(std::make_unique<Worker>(files, queue, std::move(options))) {}

CurlHttp::~CurlHttp() = default;

void CurlHttp::download(DownloadRequest request,
                        std::function<void(const DownloadEvent&)> listener) {
    auto shared = std::make_shared<const Listener>(std::move(listener));
    const auto destination = worker_->files.pathOf(request.folder, request.file);
    if (!destination) {
        DownloadEvent event;
        event.phase = DownloadEvent::Phase::Ended;
        event.isError = true;
        event.url = request.url;
        event.file = request.file;
        event.error = "not a plain file name";
        worker_->deliver(std::move(shared), std::move(event));
        return;
    }
    auto transfer = std::make_unique<Worker::Transfer>();
    transfer->worker = worker_.get();
    transfer->request = std::move(request);
    transfer->listener = std::move(shared);
    transfer->destination = *destination;
    {
        std::lock_guard lock(worker_->mutex);
        ++worker_->active;
        worker_->pending.push_back(std::move(transfer));
        worker_->wakeLocked();
    }
}

void CurlHttp::request(HttpRequest request, std::function<void(const HttpResult&)> listener) {
    if (const std::string reason = malformed(request); !reason.empty()) {
        worker_->deliver(std::move(listener), HttpResult{true, 0, {}, reason});
        return;
    }
    auto exchange = std::make_unique<Worker::Exchange>();
    exchange->request = std::move(request);
    exchange->listener = std::move(listener);
    {
        std::lock_guard lock(worker_->mutex);
        ++worker_->active;
        worker_->pendingExchanges.push_back(std::move(exchange));
        worker_->wakeLocked();
    }
}

std::optional<HttpResponse> CurlHttp::getBlocking(const std::string& url,
                                                  std::chrono::milliseconds timeout) {
    const CurlFunctions* library = worker_->awaitLibrary();
    if (!library) return std::nullopt;
    const CurlFunctions& curl = *library;
    EasyHandle easy(curl);
    if (!easy.get()) return std::nullopt;
    struct Body {
        std::string bytes;
    } body;
    applyCommonOptions(curl, easy.get(), url, worker_->options.maxRedirects);
    // curl reads a timeout of 0 as none at all.
    const long total = std::max<long>(1, static_cast<long>(timeout.count()));
    const long connect =
        std::min<long>(total, static_cast<long>(worker_->options.connectTimeout.count()));
    curl.easySetopt(easy.get(), CURLOPT_TIMEOUT_MS, total);
    curl.easySetopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, connect);
    curl.easySetopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl.easySetopt(
        easy.get(), CURLOPT_WRITEFUNCTION,
        static_cast<curl_write_callback>(
            [](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
                auto& body = static_cast<Body*>(user)->bytes;
                const std::size_t length = size * count;
                if (body.size() + length > kBlockingBodyLimit) return 0;
                body.append(data, length);
                return length;
            }));
    if (curl.easyPerform(easy.get()) != CURLE_OK) return std::nullopt;
    return HttpResponse{responseStatus(curl, easy.get()), std::move(body.bytes)};
}

void CurlHttp::loadLibrary() {
    std::lock_guard lock(worker_->mutex);
    worker_->releaseLocked();
}

bool CurlHttp::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(worker_->mutex);
    return worker_->idle.wait_for(lock, limit, [this] { return worker_->active == 0; });
}

std::size_t CurlHttp::inFlight() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->active;
}

}  // namespace brainlure
