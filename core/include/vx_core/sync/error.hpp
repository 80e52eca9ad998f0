/*
 * Gives failed channel operations plain values that callers can test, compare and print. Receive
 * errors hold a kind and a count of missed items, while send errors carry the unsent item back to
 * the caller. The to_string overloads turn each into text, and the fmt formatters at the end pass
 * that text to the string_view formatter, so width and alignment specs work on them too.
 */
#pragma once

// Error values shared by the channels in vx_core::sync.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace vx_core::sync {

// A receive that can never succeed again (Closed) or that skipped items
// because the receiver fell behind a broadcast ring (Lagged).
struct RecvError {
    enum class Kind : std::uint8_t { Closed, Lagged };

    Kind kind = Kind::Closed;
    std::uint64_t missed = 0; // only for Lagged

    static constexpr RecvError closed() noexcept { return {Kind::Closed, 0}; }
    static constexpr RecvError lagged(std::uint64_t n) noexcept { return {Kind::Lagged, n}; }

    constexpr bool is_closed() const noexcept { return kind == Kind::Closed; }
    constexpr bool is_lagged() const noexcept { return kind == Kind::Lagged; }

    // Compares missed as well as kind, so lagged(3) and lagged(5) differ; use is_lagged() to test
    // for the kind alone.
    friend constexpr bool operator==(const RecvError&, const RecvError&) = default;
};

struct TryRecvError {
    // Empty is the one outcome RecvError lacks: nothing is queued yet, but a later try may
    // succeed. In mpsc, Closed is reported only after the queue is drained, so a caller may stop
    // polling on it.
    enum class Kind : std::uint8_t { Empty, Closed, Lagged };

    Kind kind = Kind::Empty;
    std::uint64_t missed = 0; // only for Lagged

    static constexpr TryRecvError empty() noexcept { return {Kind::Empty, 0}; }
    static constexpr TryRecvError closed() noexcept { return {Kind::Closed, 0}; }
    static constexpr TryRecvError lagged(std::uint64_t n) noexcept { return {Kind::Lagged, n}; }

    constexpr bool is_empty() const noexcept { return kind == Kind::Empty; }
    constexpr bool is_closed() const noexcept { return kind == Kind::Closed; }
    constexpr bool is_lagged() const noexcept { return kind == Kind::Lagged; }

    friend constexpr bool operator==(const TryRecvError&, const TryRecvError&) = default;
};

// The value could not be sent because nobody can receive it any more; the
// caller gets it back.
template <typename T>
struct SendError {
    T value;
};

// Declared outside the template so that every TrySendError<T> shares one kind type and a single
// to_string overload serves them all.
enum class TrySendErrorKind : std::uint8_t { Full, Closed, Inactive };

// try_send failed; the caller gets the value back.
template <typename T>
struct TrySendError {
    using Kind = TrySendErrorKind;

    Kind kind;
    T value;

    bool is_full() const noexcept { return kind == Kind::Full; }
    bool is_closed() const noexcept { return kind == Kind::Closed; }
    bool is_inactive() const noexcept { return kind == Kind::Inactive; }
};

std::string to_string(const RecvError& e);
std::string to_string(const TryRecvError& e);
std::string_view to_string(TrySendErrorKind kind) noexcept;

inline constexpr std::string_view send_error_text = "channel closed";

// Ignores the value, so T needs no text form of its own.
template <typename T>
std::string to_string(const SendError<T>&) {
    return std::string(send_error_text);
}

template <typename T>
std::string to_string(const TrySendError<T>& e) {
    return std::string(to_string(e.kind));
}

} // namespace vx_core::sync

template <>
struct fmt::formatter<vx_core::sync::RecvError> : fmt::formatter<std::string_view> {
    auto format(const vx_core::sync::RecvError& e, fmt::format_context& ctx) const {
        // The temporary string lives until the end of this full expression, so the view made from
        // it stays valid while the base formatter writes it out.
        return fmt::formatter<std::string_view>::format(vx_core::sync::to_string(e), ctx);
    }
};

template <>
struct fmt::formatter<vx_core::sync::TryRecvError> : fmt::formatter<std::string_view> {
    auto format(const vx_core::sync::TryRecvError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(vx_core::sync::to_string(e), ctx);
    }
};

// Formats the shared constant directly, without building the std::string that to_string returns.
template <typename T>
struct fmt::formatter<vx_core::sync::SendError<T>> : fmt::formatter<std::string_view> {
    auto format(const vx_core::sync::SendError<T>&, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(vx_core::sync::send_error_text, ctx);
    }
};

template <typename T>
struct fmt::formatter<vx_core::sync::TrySendError<T>> : fmt::formatter<std::string_view> {
    // Passes only the kind, which selects the string_view overload and leaves the carried value
    // untouched.
    auto format(const vx_core::sync::TrySendError<T>& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(vx_core::sync::to_string(e.kind), ctx);
    }
};
