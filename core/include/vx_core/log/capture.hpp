#pragma once

// A sink that keeps records in memory, for tests that assert on what was
// logged. While a ScopedCapture lives it takes every record in place of the
// installed sink.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/log/log.hpp"

namespace vx_core::log {

struct CapturedRecord {
    Level level;
    std::string target;
    std::string text; // Record::text()
    std::string file;
    std::uint32_t line;
};

class CaptureSink final : public Sink {
public:
    explicit CaptureSink(LevelFilter filter = LevelFilter::Trace) : filter_(filter) {}

    bool enabled(Level level, std::string_view /*target*/) const noexcept override { return passes(level, filter_); }
    void write(const Record& record) noexcept override;

    std::vector<CapturedRecord> records() const;
    // Records whose text contains needle.
    std::vector<CapturedRecord> find(std::string_view needle) const;
    bool contains(std::string_view needle) const { return !find(needle).empty(); }
    void clear();

private:
    LevelFilter filter_;
    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};

class ScopedCapture {
public:
    explicit ScopedCapture(LevelFilter filter = LevelFilter::Trace);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    CaptureSink& sink() noexcept { return *sink_; }
    CaptureSink* operator->() noexcept { return sink_; }

private:
    // Kept alive for the process: an engine thread may still be writing to
    // it after the capture ended.
    CaptureSink* sink_;
    Sink* previous_sink_;
    LevelFilter previous_max_;
};

} // namespace vx_core::log
