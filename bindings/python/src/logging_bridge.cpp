#include "logging_bridge.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "errors.hpp"
#include "bridge/py_ref.hpp"
#include "gil.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/target_filter.hpp"

namespace zorvane::python {
namespace {

using vx_core::log::Level;
using vx_core::log::LevelFilter;

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct CacheEntry {
    PyObject* logger; // strong reference, kept for the life of the process
    // The logger's level, or the target filter's where that is stricter.
    LevelFilter level;
};

using Cache = std::unordered_map<std::string, CacheEntry, StringHash, std::equal_to<>>;

int python_level(Level level) noexcept {
    switch (level) {
    case Level::Error: return 40;
    case Level::Warn: return 30;
    case Level::Info: return 20;
    case Level::Debug: return 10;
    case Level::Trace: return 5;
    }
    return 0;
}

std::string logger_name(std::string_view target) {
    std::string name;
    name.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == ':' && i + 1 < target.size() && target[i + 1] == ':') {
            name += '.';
            ++i;
        } else {
            name += target[i];
        }
    }
    return name;
}

class PythonLoggingBridge final : public vx_core::log::Sink {
public:
    PythonLoggingBridge(PyObject* logging_module, vx_core::log::TargetFilter filter)
        : logging_(logging_module), filter_(std::move(filter)) {
        versions_.push_back(std::make_unique<const Cache>());
        cache_.store(versions_.back().get(), std::memory_order_release);
    }

    const vx_core::log::TargetFilter& filter() const noexcept { return filter_; }

    // Called for every statement the process-wide level lets through, so a
    // target seen before costs no reference counting and, when this thread
    // asked about it last (statements name their target by a literal, whose
    // address finds the memo again), no hashing either.
    bool enabled(Level level, std::string_view target) const noexcept override {
        const Cache* cache = cache_.load(std::memory_order_acquire);
        struct Memo {
            const Cache* cache = nullptr;
            std::string_view target; // the cache's own key, which lives as long as it
            LevelFilter level = LevelFilter::Off;
        };
        static thread_local std::array<Memo, 8> memos;
        Memo& memo = memos[(reinterpret_cast<std::uintptr_t>(target.data()) >> 3) % memos.size()];
        if (memo.cache == cache && memo.target == target)
            return vx_core::log::passes(level, memo.level);
        if (const auto entry = cache->find(target); entry != cache->end()) {
            memo = Memo{cache, entry->first, entry->second.level};
            return vx_core::log::passes(level, entry->second.level);
        }
        return filter_.enabled(level, target);
    }

    void write(const vx_core::log::Record& record) noexcept override {
        bool wake = false;
        try {
            wake = push(record);
        } catch (...) {
            return; // out of memory: the record is lost, the engine goes on
        }
        // A thread with the lock hands its record over now, after those
        // queued before it.
        if (Py_IsInitialized() && PyGILState_Check() && forward_queued())
            return;
        // The forwarding thread is woken only from its long sleep: a thread
        // woken by an engine thread most often runs on the waker's CPU, and
        // the engine thread would wait while it does.
        if (wake)
            wake_forwarder();
    }

    // Lock held. False when another thread is handing records over now (it
    // takes these too, or the forwarding thread does).
    bool forward_queued() noexcept {
        if (t_forwarding)
            return true; // a handler logging through the engine: the loop below takes it
        std::unique_lock token(forwarding_, std::try_to_lock);
        if (!token.owns_lock())
            return false;
        t_forwarding = true;
        std::deque<Queued> batch;
        for (;;) {
            {
                std::lock_guard lock(queue_mutex_);
                batch.swap(queue_);
                queued_.store(false, std::memory_order_relaxed);
            }
            if (batch.empty())
                break;
            for (const Queued& item : batch) {
                const vx_core::log::Record record{item.level, item.target, item.text, {}, item.file, item.line};
                if (forward(record) < 0)
                    PyErr_Print();
            }
            batch.clear();
        }
        t_forwarding = false;
        return true;
    }

    bool has_queued() const noexcept { return queued_.load(std::memory_order_acquire); }

    // Whether the oldest queued record has waited at least `age`.
    bool has_queued_for(std::chrono::microseconds age) const noexcept {
        if (!has_queued())
            return false;
        const std::chrono::steady_clock::duration since(oldest_.load(std::memory_order_relaxed));
        return std::chrono::steady_clock::now().time_since_epoch() - since >= age;
    }

    void start_forwarder() {
        std::thread([this] { run_forwarder(); }).detach();
    }

    // Exit, lock held: the rest goes now and the forwarding thread ends.
    void close() noexcept {
        {
            std::lock_guard lock(queue_mutex_);
            closed_ = true;
        }
        wake_.notify_all();
        forward_queued();
    }

private:
    // A record copied for later: engine threads hand over only what they own.
    struct Queued {
        Level level;
        std::string target;
        std::string text;
        const char* file; // a literal of the statement, or null
        std::uint32_t line;
    };

    // How long the forwarding thread leaves a record to an event loop's
    // bridge, which hands it over off the engine's path, before it takes
    // the interpreter lock itself.
    static constexpr std::chrono::milliseconds kForwardDelay{1};

    // How often the forwarding thread looks at the queue while records come,
    // and for how many looks without one it keeps doing so before it sleeps
    // until woken.
    static constexpr std::chrono::milliseconds kLookEvery{2};
    static constexpr unsigned kLooksBeforeSleep = 500;

    // True when the forwarding thread must be woken for it: the queue was
    // empty and the thread is in its long sleep.
    bool push(const vx_core::log::Record& record) {
        Queued item{record.level, std::string(record.target), record.text(), record.file, record.line};
        std::lock_guard lock(queue_mutex_);
        const bool first = queue_.empty();
        if (first)
            oldest_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        queue_.push_back(std::move(item));
        queued_.store(true, std::memory_order_release);
        return first && forwarder_asleep_;
    }

    void wake_forwarder() noexcept { wake_.notify_one(); }

    void run_forwarder() {
        unsigned empty_looks = 0;
        for (;;) {
            {
                std::unique_lock lock(queue_mutex_);
                const auto ready = [&] { return closed_ || !queue_.empty(); };
                if (empty_looks < kLooksBeforeSleep) {
                    if (!wake_.wait_for(lock, kLookEvery, ready)) {
                        ++empty_looks;
                        continue;
                    }
                } else {
                    forwarder_asleep_ = true;
                    wake_.wait(lock, ready);
                    forwarder_asleep_ = false;
                }
                empty_looks = 0;
                if (closed_)
                    return;
                // Handed over meanwhile by a loop, or still waiting.
                wake_.wait_for(lock, kForwardDelay, [&] { return closed_ || queue_.empty(); });
                if (closed_)
                    return;
                if (queue_.empty())
                    continue;
            }
            GilAcquire gil;
            if (!gil.held())
                return; // the interpreter is exiting: the exit hook takes the rest
            forward_queued();
        }
    }

    // Under the interpreter lock. Returns -1 with a Python error set.
    int forward(const vx_core::log::Record& record) {
        const std::string text = record.text();
        const int level = python_level(record.level);
        const std::string name = logger_name(record.target);

        PyObject* logger = nullptr; // borrowed from the cache, or owned below
        bool cached = false;
        {
            const Cache* cache = cache_.load(std::memory_order_acquire);
            if (const auto entry = cache->find(record.target); entry != cache->end()) {
                logger = entry->second.logger;
                cached = true;
            }
        }
        PyObject* owned = nullptr;
        if (!cached) {
            owned = PyObject_CallMethod(logging_, "getLogger", "s#", name.data(), static_cast<Py_ssize_t>(name.size()));
            if (owned == nullptr)
                return -1;
            logger = owned;
        }

        const int result = handle(logger, name, level, record, text);
        if (result == 0 && !cached)
            remember(record.target, logger);
        Py_XDECREF(owned);
        return result;
    }

    static int handle(PyObject* logger, const std::string& name, int level, const vx_core::log::Record& record,
                      const std::string& text) {
        PyObject* enabled = PyObject_CallMethod(logger, "isEnabledFor", "i", level);
        if (enabled == nullptr)
            return -1;
        const int is_enabled = PyObject_IsTrue(enabled);
        Py_DECREF(enabled);
        if (is_enabled <= 0)
            return is_enabled;

        PyObject* file = record.file ? PyUnicode_FromString(record.file) : Py_NewRef(Py_None);
        if (file == nullptr)
            return -1;
        PyObject* made = PyObject_CallMethod(logger, "makeRecord", "s#iOIs#()O", name.data(),
                                             static_cast<Py_ssize_t>(name.size()), level, file, record.line,
                                             text.data(), static_cast<Py_ssize_t>(text.size()), Py_None);
        Py_DECREF(file);
        if (made == nullptr)
            return -1;
        PyObject* handled = call_method1(logger, "handle", made);
        Py_DECREF(made);
        if (handled == nullptr)
            return -1;
        Py_DECREF(handled);
        return 0;
    }

    // The logger's level is read once per target: probe from the most verbose.
    void remember(std::string_view target, PyObject* logger) {
        static constexpr std::pair<int, LevelFilter> kProbes[] = {
            {5, LevelFilter::Trace}, {10, LevelFilter::Debug}, {20, LevelFilter::Info},
            {30, LevelFilter::Warn}, {40, LevelFilter::Error}};
        LevelFilter level = LevelFilter::Off;
        for (const auto& [number, filter] : kProbes) {
            PyObject* answer = PyObject_CallMethod(logger, "isEnabledFor", "i", number);
            const int truth = answer ? PyObject_IsTrue(answer) : -1;
            Py_XDECREF(answer);
            if (truth < 0) {
                PyErr_Print();
                level = LevelFilter::Trace;
                break;
            }
            if (truth > 0) {
                level = filter;
                break;
            }
        }
        const LevelFilter filtered = filter_.filter_for(target);
        if (static_cast<int>(filtered) < static_cast<int>(level))
            level = filtered;
        // Writers hold the interpreter lock, so they never race each other;
        // readers see either the old or the new map, and every map is kept
        // (one per target ever logged to) so that no reader needs a reference.
        auto next = std::make_unique<Cache>(*cache_.load(std::memory_order_acquire));
        next->emplace(std::string(target), CacheEntry{Py_NewRef(logger), level});
        cache_.store(next.get(), std::memory_order_release);
        versions_.push_back(std::move(next));
    }

    PyObject* logging_; // strong reference, never released
    vx_core::log::TargetFilter filter_;
    std::atomic<const Cache*> cache_;
    std::vector<std::unique_ptr<const Cache>> versions_; // under the interpreter lock

    std::mutex queue_mutex_;
    std::deque<Queued> queue_;
    std::atomic<bool> queued_{false}; // queue_ is not empty; read without the mutex
    // When the oldest queued record came (steady clock ticks): a record
    // joining a queue that is not empty is never older than its first.
    std::atomic<std::chrono::steady_clock::rep> oldest_{0};
    bool closed_ = false;
    bool forwarder_asleep_ = false; // in its long sleep: a record wakes it
    std::condition_variable wake_;
    // Held by the one thread handing records over, so they go in order.
    std::mutex forwarding_;
    static thread_local bool t_forwarding;
};

thread_local bool PythonLoggingBridge::t_forwarding = false;

// Installed once, kept for the life of the process (the sink holds it too).
PythonLoggingBridge* g_bridge = nullptr;

} // namespace

int install_logging_bridge() {
    PyObject* logging = PyImport_ImportModule("logging");
    if (logging == nullptr)
        return -1;

    vx_core::log::TargetFilter filter(LevelFilter::Off);
    for (const char* target : {"zorvane", "vx_core", "vx_exchanges", "market_collector"})
        filter.add(target, LevelFilter::Debug);
    const LevelFilter most_verbose = filter.most_verbose();

    auto bridge = std::make_shared<PythonLoggingBridge>(logging, std::move(filter));
    if (!vx_core::log::install_sink(bridge)) {
        Py_DECREF(logging);
        raise_fatal("installing the logging bridge failed: a logger is already installed in this process");
        return -1;
    }
    g_bridge = bridge.get();
    g_bridge->start_forwarder();
    vx_core::log::set_max_level(most_verbose);
    return 0;
}

void forward_queued_log_records(std::chrono::microseconds waited) noexcept {
    if (g_bridge != nullptr && g_bridge->has_queued_for(waited))
        (void)g_bridge->forward_queued();
}

bool log_records_queued() noexcept { return g_bridge != nullptr && g_bridge->has_queued(); }

void close_logging_bridge() noexcept {
    if (g_bridge != nullptr)
        g_bridge->close();
}

} // namespace zorvane::python
