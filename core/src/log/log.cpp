/*
 * Routes log records to one process-wide sink and holds the verbosity ceiling. emit passes each
 * record to whatever g_sink points at: the sink install_sink put there, or one a ScopedCapture
 * swaps in for its lifetime. The ceiling sits apart in g_max_level and emit does not consult it,
 * so that check belongs to the caller. Captured records keep the flattened text from Record::text,
 * which find searches.
 */
#include "vx_core/log/log.hpp"

#include <fmt/format.h>

#include "vx_core/log/capture.hpp"
#include "vx_core/log/target_filter.hpp"

namespace vx_core::log {

namespace detail {
// Starts at Off, and installing a sink does not raise it; set_max_level or a capture does.
std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(LevelFilter::Off)};
std::atomic<Sink*> g_sink{nullptr};

namespace {
// The installed sink is owned here for the life of the process.
std::atomic<bool> g_installed{false};
std::shared_ptr<Sink>* g_owner = nullptr;
} // namespace

void emit(Level level, std::string_view target, const char* file, std::uint32_t line, std::string_view message,
          std::span<const Field> fields) noexcept {
    // Acquire pairs with the release store in install_sink, so a thread that sees the pointer also
    // sees the finished sink.
    Sink* sink = g_sink.load(std::memory_order_acquire);
    if (sink == nullptr)
        return;
    sink->write(Record{level, target, message, fields, file, line});
}
} // namespace detail

std::string_view to_string(Level level) noexcept {
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "UNKNOWN";
}

std::string escape_debug(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (const char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned>(c));
            else
                out += c;
        }
    }
    return out;
}

// Message "open" with field id of 7 gives open id="7"; an empty message leaves no leading space.
std::string Record::text() const {
    std::string out(message);
    for (const Field& field : fields) {
        if (!out.empty())
            out += ' ';
        fmt::format_to(std::back_inserter(out), "{}=\"{}\"", field.name, escape_debug(field.value));
    }
    return out;
}

bool install_sink(std::shared_ptr<Sink> sink) {
    bool expected = false;
    // Null is tested first, so a null sink does not use up the one installation allowed.
    if (!sink || !detail::g_installed.compare_exchange_strong(expected, true))
        return false;
    detail::g_owner = new std::shared_ptr<Sink>(std::move(sink)); // never freed: logging lives until exit
    detail::g_sink.store(detail::g_owner->get(), std::memory_order_release);
    return true;
}

void set_max_level(LevelFilter filter) noexcept {
    detail::g_max_level.store(static_cast<std::uint8_t>(filter), std::memory_order_relaxed);
}

LevelFilter max_level() noexcept {
    return static_cast<LevelFilter>(detail::g_max_level.load(std::memory_order_relaxed));
}

// The longest matching prefix wins because prefixes are tried shortest first: "a::b" tries "a",
// then "a::b". Among entries of equal name the last wins.
LevelFilter TargetFilter::filter_for(std::string_view target) const noexcept {
    LevelFilter current = default_;
    // Prefixes end at a "::" boundary or at the end of the target.
    for (std::size_t end = target.find("::");; end = target.find("::", end + 2)) {
        const std::string_view prefix = target.substr(0, end);
        for (const auto& [name, filter] : filters_)
            if (name == prefix)
                current = filter;
        if (end == std::string_view::npos)
            break;
    }
    return current;
}

// Relies on LevelFilter values rising with verbosity. The default counts too, so filter_for never
// returns more than this.
LevelFilter TargetFilter::most_verbose() const noexcept {
    LevelFilter most = default_;
    for (const auto& entry : filters_)
        if (static_cast<std::uint8_t>(entry.second) > static_cast<std::uint8_t>(most))
            most = entry.second;
    return most;
}

void CaptureSink::write(const Record& record) noexcept {
    std::lock_guard lock(mutex_);
    // Target and text are copied because the record only views them; a null file, as
    // RateLimited::flush passes, becomes empty.
    records_.push_back(CapturedRecord{record.level, std::string(record.target), record.text(),
                                      record.file ? record.file : "", record.line});
}

std::vector<CapturedRecord> CaptureSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<CapturedRecord> CaptureSink::find(std::string_view needle) const {
    std::lock_guard lock(mutex_);
    std::vector<CapturedRecord> found;
    for (const auto& record : records_)
        if (record.text.find(needle) != std::string::npos)
            found.push_back(record);
    return found;
}

void CaptureSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

namespace {
// Capture sinks are never freed: a record written by an engine thread just as
// its capture ends must land in a live (if no longer inspected) sink. Ended
// captures are emptied and kept reachable.
void retire(CaptureSink* sink) {
    static std::mutex mutex;
    static auto* retired = new std::vector<CaptureSink*>();
    sink->clear();
    std::lock_guard lock(mutex);
    retired->push_back(sink);
}
} // namespace

// Nested captures must end in reverse order, since each restores the sink and level it found.
ScopedCapture::ScopedCapture(LevelFilter filter)
    : sink_(new CaptureSink(filter)),
      previous_sink_(detail::g_sink.exchange(sink_, std::memory_order_acq_rel)),
      previous_max_(max_level()) {
    set_max_level(filter);
}

ScopedCapture::~ScopedCapture() {
    // The old sink goes back before retire empties this one, so later emits no longer reach it.
    detail::g_sink.store(previous_sink_, std::memory_order_release);
    set_max_level(previous_max_);
    retire(sink_);
}

} // namespace vx_core::log
