#include "vx_core/runtime/engine.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>
#include <openssl/crypto.h>

#include "vx_core/log/log.hpp"
#include "vx_core/runtime/hot_text.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "vx_core/runtime/spin_gate.hpp"
#include "vx_core/runtime/timer_floor.hpp"
#include "vx_core/utils/ascii.hpp"

namespace vx_core::runtime {
namespace {

constexpr std::string_view kTarget = "vx_core::runtime";

thread_local bool t_engine_thread = false;
thread_local bool t_lane_thread = false;
thread_local boost::asio::io_context* t_lane_context = nullptr;

std::atomic<std::size_t> g_rehearsals{0};
std::atomic<std::size_t> g_warm_passes{0};

// Engine and lane threads alive now, so that exit can wait for them:
// counted before a thread starts, released when it returns.
std::atomic<std::size_t> g_threads{0};

// A leaving worker frees its OpenSSL thread state itself, before it counts
// as gone: left to the thread-exit destructors, that would run after an
// exiting process (which waited only for the count) had cleaned OpenSSL up.
struct ThreadRelease {
    ~ThreadRelease() {
        OPENSSL_thread_stop();
        g_threads.fetch_sub(1);
    }
};

// The setting's value, or `fallback` when it is unset; a value that is not
// one is reported and the fallback kept, rather than read as far as it goes.
std::size_t setting(const char* name, std::size_t fallback, std::size_t min, std::size_t max) {
    const char* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    auto value = parse_setting(name, text, min, max);
    if (!value) {
        VX_WARN(kTarget, "{}; the default {} applies", value.error(), fallback);
        return fallback;
    }
    return *value;
}

// ZORVANE_WORKER_THREADS overrides the pool size; at least two workers by
// default so a task that blocks briefly never stalls the whole engine.
std::size_t configured_workers() {
    static const std::size_t workers =
        setting("ZORVANE_WORKER_THREADS", std::max<std::size_t>(2, usable_cpus()), 1, 256);
    return workers;
}

struct Engine {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::size_t workers;
    TimerFloor floor{context};

    Engine() : context(static_cast<int>(configured_workers())), guard(context.get_executor()), workers(configured_workers()) {
        for (std::size_t i = 0; i < workers; ++i) {
            g_threads.fetch_add(1);
            std::thread([this] {
                const ThreadRelease release;
                t_engine_thread = true;
                for (;;) {
                    try {
                        context.run();
                        return;
                    } catch (const std::exception& error) {
                        // A task that lets an exception escape must not take the worker down.
                        VX_ERROR(kTarget, "engine task failed: {}", error.what());
                    } catch (...) {
                        VX_ERROR(kTarget, "engine task failed with an unknown exception");
                    }
                }
            }).detach();
        }
    }
};

std::atomic<Engine*> g_engine{nullptr};

Engine& engine() {
    // Leaked on purpose: workers may still run while static destructors do.
    static Engine* instance = [] {
        auto* made = new Engine();
        g_engine.store(made);
        return made;
    }();
    return *instance;
}

struct Lane {
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
    TimerFloor floor{context};
    // The CPU the thread waits for a reply on (see await_reply), -1 when it
    // is not waiting so.
    std::atomic<int> waiting_on{-1};
    std::atomic<bool> asleep{false};

    explicit Lane(std::chrono::microseconds spin) {
        g_threads.fetch_add(1);
        std::thread([this, spin] {
            const ThreadRelease release;
            t_engine_thread = true;
            t_lane_thread = true;
            t_lane_context = &context;
            t_lane = this;
            SpinGate gate;
            const auto busy = busy_poll();
            std::chrono::steady_clock::time_point last_work{};
            while (!context.stopped()) {
                try {
                    if (polled_work() > 0) {
                        last_work = std::chrono::steady_clock::now();
                        gate.worked(last_work);
                        if (!idle.empty() && last_work - idle_since >= kIdleWaitMax)
                            release_idle();
                        continue;
                    }
                    if (release_idle())
                        continue;
                    // Nothing ready. Busy polling keeps looking until its
                    // window after the last work has passed.
                    const auto now = std::chrono::steady_clock::now();
                    if (now - last_work < busy) {
                        // Idle long enough, and no handler's answer due: the
                        // real request may come any moment while one is.
                        if (now - last_work >= kRehearsalEvery && now >= reply_due) {
                            if (!rehearsals.empty())
                                rehearse(now);
                            keep_warm(now);
                        }
                        __builtin_ia32_pause();
                        continue;
                    }
                    // In a steady stream of work, look again for a moment
                    // before sleeping, so a reply due in microseconds costs
                    // no wake-up. Otherwise sleep at once: a thread this one
                    // just woke may be queued on this CPU, and it would wait
                    // out the whole spin.
                    bool ran = false;
                    if (spin.count() > 0 && gate.open(now)) {
                        const auto until = now + spin;
                        while (std::chrono::steady_clock::now() < until) {
                            if (polled_work() > 0) {
                                ran = true;
                                break;
                            }
                        }
                    }
                    if (!ran && now < reply_due)
                        ran = wait_for_reply();
                    if (!ran) {
                        asleep.store(true, std::memory_order_relaxed);
                        ran = work_of([this] { return context.run_one(); }) > 0;
                        asleep.store(false, std::memory_order_relaxed);
                        if (!ran) // woken by the timer floor alone
                            continue;
                    }
                    last_work = std::chrono::steady_clock::now();
                    gate.worked(last_work);
                } catch (const std::exception& error) {
                    asleep.store(false, std::memory_order_relaxed);
                    VX_ERROR(kTarget, "engine task failed: {}", error.what());
                } catch (...) {
                    asleep.store(false, std::memory_order_relaxed);
                    VX_ERROR(kTarget, "engine task failed with an unknown exception");
                }
            }
        }).detach();
    }

    // What `run` ran besides the timer floor's renewals, which are no work of
    // the lane's: a lane they counted for would poll through its busy window
    // (and rehearse) every period while idle.
    template <typename Run>
    std::size_t work_of(Run&& run) {
        const std::size_t renewed = floor.renewals();
        const std::size_t ran = run();
        const std::size_t own = floor.renewals() - renewed;
        return ran > own ? ran - own : 0;
    }
    std::size_t polled_work() {
        return work_of([this] { return context.poll(); });
    }

    // Looks for work until the reply is due, giving the CPU away between
    // looks: the thread whose reply this waits for may have been woken onto
    // this very CPU, and then it runs at once instead of after a sleep here.
    // True when work came. Work that comes first does not end the wait (the
    // lane looks again after it): the handler's own answer may still be on
    // its way.
    bool wait_for_reply() {
        bool ran = false;
        latency_probe::mark(latency_probe::Point::ReplyWait);
        while (std::chrono::steady_clock::now() < reply_due) {
            waiting_on.store(sched_getcpu(), std::memory_order_relaxed);
            if (polled_work() > 0) {
                latency_probe::mark(latency_probe::Point::ReplyCame);
                ran = true;
                break;
            }
            sched_yield();
        }
        waiting_on.store(-1, std::memory_order_relaxed);
        return ran;
    }

    // Idle: the hot code read through, a chunk per look, a pass at most
    // every kRehearsalEvery. The lines a round runs then wait in the caches
    // instead of in memory.
    void keep_warm(std::chrono::steady_clock::time_point now) {
        if (warm.done()) {
            if (now - last_warmed < kRehearsalEvery)
                return;
            last_warmed = now;
            warm.start();
            if (warm.done()) // a build without hot code laid out
                return;
            g_warm_passes.fetch_add(1, std::memory_order_relaxed);
        }
        warm.step(kWarmLines);
    }

    // Idle: goes on with the rehearsal on stage, or starts the next one, at
    // most every kRehearsalEvery. Its handlers run on the stage, never among
    // the lane's own, and leave last_work as it was.
    void rehearse(std::chrono::steady_clock::time_point now) {
        if (now - last_rehearsal < kRehearsalEvery)
            return;
        last_rehearsal = now;
        if (on_stage) { // one that waits for something: looked at again, not doubled
            poll_rehearsals(*stage);
            return;
        }
        std::erase_if(rehearsals, [](const Rehearsing& each) { return each.owner.expired(); });
        if (rehearsals.empty())
            return;
        Rehearsing& next = rehearsals[next_rehearsal++ % rehearsals.size()];
        if (!stage) {
            stage = std::make_unique<boost::asio::io_context>(1);
            stage_floor = std::make_unique<TimerFloor>(*stage);
        }
        stage->restart();
        on_stage = true;
        g_rehearsals.fetch_add(1, std::memory_order_relaxed);
        // A rehearsal that fails is only a rehearsal: its end is all that counts.
        boost::asio::co_spawn(*stage, next.rehearsal(), [this](const std::exception_ptr&) { on_stage = false; });
        poll_rehearsals(*stage);
    }

    // Posts what waited for the lane to be idle; false when nothing did. The
    // two lists trade places, so neither is allocated again per frame.
    bool release_idle() {
        if (idle.empty())
            return false;
        releasing.swap(idle);
        struct Cleared { // also when a post throws: nothing is resumed twice
            std::vector<std::move_only_function<void()>>& list;
            ~Cleared() { list.clear(); }
        } cleared{releasing};
        for (auto& resume : releasing)
            resume();
        return true;
    }

    // Lane thread only.
    std::vector<std::move_only_function<void()>> idle;
    std::vector<std::move_only_function<void()>> releasing;
    std::chrono::steady_clock::time_point idle_since{};
    std::chrono::steady_clock::time_point reply_due{};
    struct Rehearsing {
        std::weak_ptr<const void> owner;
        Rehearsal rehearsal;
    };
    std::vector<Rehearsing> rehearsals;
    std::size_t next_rehearsal = 0;
    std::unique_ptr<boost::asio::io_context> stage;
    std::unique_ptr<TimerFloor> stage_floor; // before the stage in destruction
    bool on_stage = false;
    std::chrono::steady_clock::time_point last_rehearsal{};
    // 16 KiB a look: a frame that comes meanwhile waits a few microseconds.
    static constexpr std::size_t kWarmLines = 256;
    TextSweep warm{hot_text()};
    std::chrono::steady_clock::time_point last_warmed{};
    static thread_local Lane* t_lane;
};

thread_local Lane* Lane::t_lane = nullptr;

struct Lanes {
    std::mutex mutex;
    std::vector<std::unique_ptr<Lane>> lanes;
    std::size_t count = setting("ZORVANE_LANES", std::max<std::size_t>(1, usable_cpus() / 2), 1, 256);
    std::chrono::microseconds spin{setting("ZORVANE_LANE_SPIN_US", 50, 0, 100'000)};
    std::size_t next = 0;
    bool stopped = false; // at exit: a lane made now never runs
};

Lanes& lanes() {
    static Lanes* instance = new Lanes(); // leaked like the engine
    return *instance;
}

} // namespace

std::size_t usable_cpus() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (const int count = CPU_COUNT(&set); count > 0)
            return static_cast<std::size_t>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::expected<std::size_t, std::string> parse_setting(std::string_view name, std::string_view text, std::size_t min,
                                                      std::size_t max) {
    const std::string_view digits = utils::trim_blanks(text);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < min || value > max)
        return std::unexpected(
            fmt::format("{}=\"{}\" ignored: not a whole number from {} to {}", name, log::escape_debug(text), min,
                        max));
    return value;
}

boost::asio::any_io_executor lane_executor() {
    Lanes& l = lanes();
    std::lock_guard lock(l.mutex);
    const std::size_t index = l.next++ % l.count;
    if (index == l.lanes.size()) {
        l.lanes.push_back(std::make_unique<Lane>(l.spin));
        if (l.stopped)
            l.lanes.back()->context.stop();
    }
    return l.lanes[index]->context.get_executor();
}

std::size_t lane_count() { return lanes().count; }

namespace {

using Strand = boost::asio::strand<boost::asio::any_io_executor>;
using ContextStrand = boost::asio::strand<boost::asio::io_context::executor_type>;

Lane* lane_of(const boost::asio::any_io_executor& executor) {
    const auto* target = &boost::asio::query(executor, boost::asio::execution::context);
    Lanes& l = lanes();
    std::lock_guard lock(l.mutex);
    for (auto& each : l.lanes)
        if (static_cast<const boost::asio::execution_context*>(&each->context) == target)
            return each.get();
    return nullptr;
}

} // namespace

bool is_lane(const boost::asio::any_io_executor& executor) { return lane_of(executor) != nullptr; }

bool same_lane(const boost::asio::any_io_executor& a, const boost::asio::any_io_executor& b) {
    const Lane* lane = lane_of(a);
    return lane != nullptr && lane == lane_of(b);
}

boost::asio::any_io_executor serial_executor(const boost::asio::any_io_executor& executor) {
    if (executor.target<Strand>() != nullptr || executor.target<ContextStrand>() != nullptr ||
        lane_of(executor) != nullptr)
        return executor;
    if (const auto* context = executor.target<boost::asio::io_context::executor_type>())
        return ContextStrand(*context);
    return boost::asio::make_strand(executor);
}

bool runs_here(const boost::asio::any_io_executor& serial) noexcept {
    if (const auto* strand = serial.target<Strand>())
        return strand->running_in_this_thread();
    if (const auto* strand = serial.target<ContextStrand>())
        return strand->running_in_this_thread();
    // A lane's context has one thread: this one, when it is running it now
    // (not, say, a rehearsal's stage of its own), in any of the executor's
    // preferred forms.
    return idles_here(serial);
}

bool resumes_here(const boost::asio::any_io_executor& serial) noexcept {
    return !rehearsing() && runs_here(serial);
}

void await_reply(std::chrono::microseconds within) noexcept {
    if (Lane* lane = Lane::t_lane)
        lane->reply_due = std::max(lane->reply_due, std::chrono::steady_clock::now() + within);
}

bool idles_here(const boost::asio::any_io_executor& executor) noexcept {
    Lane* lane = Lane::t_lane;
    return lane != nullptr && executor &&
           &boost::asio::query(executor, boost::asio::execution::context) ==
               static_cast<boost::asio::execution_context*>(&lane->context) &&
           lane->context.get_executor().running_in_this_thread();
}

void post_when_idle(std::move_only_function<void()> resume) {
    Lane* lane = Lane::t_lane;
    if (lane->idle.empty())
        lane->idle_since = std::chrono::steady_clock::now();
    lane->idle.push_back(std::move(resume));
}

void posted_to(const boost::asio::any_io_executor& executor) noexcept {
    if (t_lane_thread)
        return;
    Lane* lane = lane_of(executor);
    if (lane == nullptr)
        return;
    // A lane this post woke is most often queued on the poster's CPU; one
    // waiting for a reply on this CPU gets it only when this thread yields.
    const int waiting_on = lane->waiting_on.load(std::memory_order_relaxed);
    if (lane->asleep.load(std::memory_order_relaxed) || (waiting_on >= 0 && waiting_on == sched_getcpu())) {
        latency_probe::mark(latency_probe::Point::GaveWay);
        sched_yield();
    }
}

bool on_lane_thread() noexcept { return t_lane_thread; }

std::size_t poll_rehearsals(boost::asio::io_context& stage) {
    struct Restore {
        bool was = detail::t_rehearsing;
        ~Restore() { detail::t_rehearsing = was; }
    } restore;
    detail::t_rehearsing = true;
    return stage.poll();
}

bool rehearse_while_idle(std::weak_ptr<const void> owner, Rehearsal rehearsal) {
    Lane* lane = Lane::t_lane;
    if (lane == nullptr || busy_poll().count() == 0 || !rehearsal)
        return false;
    lane->rehearsals.push_back({std::move(owner), std::move(rehearsal)});
    return true;
}

std::size_t rehearsals_started() noexcept { return g_rehearsals.load(std::memory_order_relaxed); }

std::size_t hot_text_passes() noexcept { return g_warm_passes.load(std::memory_order_relaxed); }

std::chrono::microseconds busy_poll() noexcept {
    // Read once, on first use; at most a minute.
    static const std::chrono::microseconds window{setting("ZORVANE_BUSY_POLL_US", 0, 0, 60'000'000)};
    return window;
}

boost::asio::any_io_executor home_executor() {
    if (t_lane_context != nullptr)
        return t_lane_context->get_executor();
    return executor();
}

boost::asio::io_context& io_context() { return engine().context; }

std::size_t worker_count() { return engine().workers; }

bool on_engine_thread() noexcept { return t_engine_thread; }

namespace {
std::atomic<bool> g_stopped{false};
} // namespace

bool stopped_for_exit() noexcept { return g_stopped.load(); }

bool stop_for_exit(std::chrono::milliseconds wait) noexcept {
    g_stopped.store(true);
    if (Engine* made = g_engine.load())
        made->context.stop();
    {
        Lanes& l = lanes();
        std::lock_guard lock(l.mutex);
        l.stopped = true;
        for (auto& lane : l.lanes)
            lane->context.stop();
    }
    // A caller on an engine thread cannot wait for itself.
    const std::size_t own = t_engine_thread ? 1 : 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (g_threads.load() > own) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vx_core::runtime
