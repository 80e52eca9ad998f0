#include "logging_bridge.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
        GilAcquire gil;
        if (!gil.held())
            return;
        if (forward(record) < 0)
            PyErr_Print();
    }

private:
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

};

} // namespace

int install_logging_bridge() {
    PyObject* logging = PyImport_ImportModule("logging");
    if (logging == nullptr)
        return -1;

    vx_core::log::TargetFilter filter(LevelFilter::Off);
    for (const char* target : {"zorvane", "vx_core", "vx_exchanges", "market_collector"})
        filter.add(target, LevelFilter::Debug);
    const LevelFilter most_verbose = filter.most_verbose();

    if (!vx_core::log::install_sink(std::make_shared<PythonLoggingBridge>(logging, std::move(filter)))) {
        Py_DECREF(logging);
        raise_fatal("installing the logging bridge failed: a logger is already installed in this process");
        return -1;
    }
    vx_core::log::set_max_level(most_verbose);
    return 0;
}

} // namespace zorvane::python
