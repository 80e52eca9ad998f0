#pragma once

// The engine's logging facade. Every log statement names a target (a
// "::"-separated module path such as "vx_core::client::rest::exchange_client")
// and is formatted only after the cheap enabled() check passed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "vx_core/runtime/rehearsing.hpp"

namespace vx_core::log {

// Most severe first; a smaller number is more severe.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A threshold: records at least as severe as the filter pass. Off lets nothing through.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

constexpr bool passes(Level level, LevelFilter filter) noexcept {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

std::string_view to_string(Level level) noexcept;

// A record may carry named fields instead of (or besides) a message.
struct Field {
    std::string_view name;
    std::string_view value;
};

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
    std::span<const Field> fields;
    const char* file = nullptr; // null when unknown
    std::uint32_t line = 0;     // 0 when unknown

    // The message, followed by each field as name="value" with the value's
    // quotes, backslashes and control characters escaped.
    std::string text() const;
};

// Where records go. enabled() is called without any lock held and must be
// cheap; write() is called only for records that passed it.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(Level level, std::string_view target) const noexcept = 0;
    virtual void write(const Record& record) noexcept = 0;
};

// Installs the process-wide sink for the life of the process. Fails (returns
// false) when one is already installed.
bool install_sink(std::shared_ptr<Sink> sink);

// The most verbose level any record may have to be considered at all.
void set_max_level(LevelFilter filter) noexcept;
LevelFilter max_level() noexcept;

namespace detail {
extern std::atomic<std::uint8_t> g_max_level;
extern std::atomic<Sink*> g_sink;
void emit(Level level, std::string_view target, const char* file, std::uint32_t line,
          std::string_view message, std::span<const Field> fields = {}) noexcept;
} // namespace detail

inline bool enabled(Level level, std::string_view target) noexcept {
    if (runtime::rehearsing()) // what a rehearsal meets did not happen
        return false;
    if (!passes(level, static_cast<LevelFilter>(detail::g_max_level.load(std::memory_order_relaxed))))
        return false;
    Sink* sink = detail::g_sink.load(std::memory_order_acquire);
    return sink != nullptr && sink->enabled(level, target);
}

template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(level, target))
        return;
    detail::emit(level, target, nullptr, 0, fmt::format(format, std::forward<Args>(args)...));
}

// A record without a message that carries one named field (rendered name="value").
inline void log_field(Level level, std::string_view target, std::string_view name, std::string_view value,
                      const char* file = nullptr, std::uint32_t line = 0) {
    if (!enabled(level, target))
        return;
    const Field field{name, value};
    detail::emit(level, target, file, line, {}, std::span<const Field>(&field, 1));
}

// Escapes a value the way a field renders it: quotes, backslashes and control
// characters get backslash escapes.
std::string escape_debug(std::string_view value);

} // namespace vx_core::log

#define VX_LOG(level, target, ...)                                                                       \
    do {                                                                                                 \
        const ::vx_core::log::Level vx_log_level_ = (level);                                             \
        const ::std::string_view vx_log_target_ = (target);                                              \
        if (::vx_core::log::enabled(vx_log_level_, vx_log_target_))                                      \
            ::vx_core::log::detail::emit(vx_log_level_, vx_log_target_, __FILE__,                        \
                                         static_cast<::std::uint32_t>(__LINE__), ::fmt::format(__VA_ARGS__)); \
    } while (false)

#define VX_ERROR(target, ...) VX_LOG(::vx_core::log::Level::Error, target, __VA_ARGS__)
#define VX_WARN(target, ...) VX_LOG(::vx_core::log::Level::Warn, target, __VA_ARGS__)
#define VX_INFO(target, ...) VX_LOG(::vx_core::log::Level::Info, target, __VA_ARGS__)
#define VX_DEBUG(target, ...) VX_LOG(::vx_core::log::Level::Debug, target, __VA_ARGS__)
#define VX_TRACE(target, ...) VX_LOG(::vx_core::log::Level::Trace, target, __VA_ARGS__)

#define VX_LOG_FIELD(level, target, name, value) \
    ::vx_core::log::log_field((level), (target), (name), (value), __FILE__, static_cast<::std::uint32_t>(__LINE__))
