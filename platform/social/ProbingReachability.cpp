/*
 * Polls one host per watch through a loop of request, answer and timer. watch() builds a shared
 * ProbeWatch and sends its first probe; answered() reports a changed result to the listener, then
 * arms the timer whose callback probes again. The returned Handle owns the watch, while pending
 * callbacks hold weak references, so they cannot prolong its life.
 */
#include "platform/social/ProbingReachability.h"

#include <memory>
#include <optional>
#include <utility>

namespace brainlure {

namespace {

// One watch: probes, the last reachability reported, the timer of the next probe.
class ProbeWatch final : public Cancellable, public std::enable_shared_from_this<ProbeWatch> {
public:
    ProbeWatch(Http& http, Scheduler& scheduler, ProbingReachability::Options options,
               std::string host, std::function<void(const Reachability&)> listener)
        : http_(http),
          scheduler_(scheduler),
          options_(options),
          url_("http://" + std::move(host) + "/"),
          listener_(std::move(listener)) {}

    // A request already in flight is not aborted; the flag makes answered() ignore its result.
    void cancel() override {
        cancelled_ = true;
        next_.cancel();
    }
    bool finished() const override { return cancelled_; }

    void probe() {
        HttpRequest request;
        request.url = url_;
        request.timeout = options_.timeout;
        request.sizeLimit = 64 * 1024;  // only whether an answer comes counts
        http_.request(std::move(request), [weak = weak_from_this()](const HttpResult& result) {
            if (const auto watch = weak.lock()) watch->answered(!result.isError);
        });
    }

private:
    void answered(bool reachable) {
        if (cancelled_) return;
        const Reachability now{.cellular = false, .wifi = reachable};
        // last_ starts empty, so even a first answer of unreachable differs and is reported.
        // Answers yes, yes, no reach the listener as yes, no.
        if (last_ != now) {
            last_ = now;
            // The listener may drop the handle, and with it the last owner of this watch.
            const auto keep = shared_from_this();
            if (listener_) listener_(now);
            // The listener may have cancelled this watch; going on would arm a new timer after
            // cancel() had cleared the old one.
            if (cancelled_) return;
        }
        // Armed only after an answer, so probes of one watch never overlap.
        next_ = scheduler_.after(options_.interval, [weak = weak_from_this()] {
            if (const auto watch = weak.lock(); watch && !watch->cancelled_) watch->probe();
        });
    }

    Http& http_;
    Scheduler& scheduler_;
    const ProbingReachability::Options options_;
    const std::string url_;
    const std::function<void(const Reachability&)> listener_;
    std::optional<Reachability> last_;
    TimerHandle next_;
    bool cancelled_ = false;
};

}  // namespace

ProbingReachability::ProbingReachability(Http& http, Scheduler& scheduler)
    : ProbingReachability(http, scheduler, Options{}) {}

ProbingReachability::ProbingReachability(Http& http, Scheduler& scheduler, Options options)
    : http_(http), scheduler_(scheduler), options_(options) {}

Handle ProbingReachability::watch(std::string host,
                                  std::function<void(const Reachability&)> listener) {
    auto watch = std::make_shared<ProbeWatch>(http_, scheduler_, options_, std::move(host),
                                              std::move(listener));
    // Must follow make_shared: inside the constructor weak_from_this() would still be empty and
    // the answer would be lost.
    watch->probe();
    return Handle(std::move(watch));
}

}  // namespace brainlure
