#pragma once

// What a failed venue call turns into: a kind that callers branch on, the
// message, and the venue's own error code when it sent one.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::common {

enum class ExchangeErrorKind : std::uint8_t {
    Unknown = 0,
    Timeout = 1,
    Send = 2,
    RateLimit = 3,
    OrderNotFound = 4,
    OrderCompleted = 5,
    InsufficientFunds = 6,
    InvalidOrder = 7,
    Authentication = 8,
    ParsingError = 9,
    ServiceUnavailable = 10,
    UnviableParameter = 11,
};

std::string_view to_string(ExchangeErrorKind kind) noexcept;

// The longest wait a rate-limit refusal may announce: a venue's reset time
// is peer data, and one far in the future must not park a caller for years.
// Thirty minutes is the longest ban a venue of this system fixes (Zoomex).
inline constexpr std::chrono::nanoseconds kMaxRateLimitWait = std::chrono::minutes(30);

// The kind with its payload: a rate-limit refusal may say how long to wait.
struct ExchangeErrorType {
    ExchangeErrorKind kind = ExchangeErrorKind::Unknown;
    std::optional<std::chrono::nanoseconds> retry_after; // RateLimit only

    constexpr ExchangeErrorType() noexcept = default;
    constexpr ExchangeErrorType(ExchangeErrorKind k) noexcept : kind(k) {} // NOLINT: implicit by design
    // The wait, when given, is kept between zero and kMaxRateLimitWait.
    static constexpr ExchangeErrorType rate_limit(std::optional<std::chrono::nanoseconds> wait) noexcept {
        ExchangeErrorType type(ExchangeErrorKind::RateLimit);
        if (wait)
            type.retry_after = std::clamp(*wait, std::chrono::nanoseconds::zero(), kMaxRateLimitWait);
        return type;
    }

    friend bool operator==(const ExchangeErrorType&, const ExchangeErrorType&) = default;
};

// The kind's name; RateLimit(None) or RateLimit(Some(1.5s)).
std::string debug_string(const ExchangeErrorType& type);

class ExchangeError {
public:
    ExchangeError(ExchangeErrorType error_type, std::string message, std::optional<std::int64_t> code)
        : error_type_(error_type), message_(std::move(message)), code_(code) {}

    static ExchangeError authentication(std::string message) {
        return {ExchangeErrorKind::Authentication, std::move(message), std::nullopt};
    }
    static ExchangeError parsing(std::string message) {
        return {ExchangeErrorKind::ParsingError, std::move(message), std::nullopt};
    }
    static ExchangeError timeout(std::string message) {
        return {ExchangeErrorKind::Timeout, std::move(message), std::nullopt};
    }
    static ExchangeError rate_limit(std::optional<std::chrono::nanoseconds> wait) {
        return {ExchangeErrorType::rate_limit(wait), std::string(), std::nullopt};
    }
    // The message keeps the whole cause chain of the error, not only its outer text.
    static ExchangeError send(const utils::Error& error) {
        return {ExchangeErrorKind::Send, error.debug_string(), std::nullopt};
    }
    static ExchangeError from(const utils::Error& error) { return send(error); }

    const ExchangeErrorType& error_type() const noexcept { return error_type_; }
    ExchangeErrorKind kind() const noexcept { return error_type_.kind; }
    const std::string& message() const noexcept { return message_; }
    std::optional<std::int64_t> code() const noexcept { return code_; }

    // Whether the venue may have carried the request out all the same: it
    // was sent, and then its time ran out, its connection broke, or it was
    // answered by a server failure (5xx, 408) or a code the venue documents
    // as "execution status unknown". An order so answered may stand at the
    // venue; it is asked for, never sent again.
    bool outcome_unknown() const noexcept { return outcome_unknown_; }
    ExchangeError& mark_outcome_unknown() noexcept {
        outcome_unknown_ = true;
        return *this;
    }

    friend bool operator==(const ExchangeError&, const ExchangeError&) = default;

private:
    ExchangeErrorType error_type_;
    std::string message_;
    std::optional<std::int64_t> code_;
    bool outcome_unknown_ = false;
};

// "Type: {:?} Message: {} Code {:?}"
std::string to_string(const ExchangeError& error);
// ExchangeError { error_type: ..., message: "...", code: ... }
std::string debug_string(const ExchangeError& error);

inline std::ostream& operator<<(std::ostream& os, const ExchangeError& error) { return os << to_string(error); }

// An ExchangeError carried as a generic error; it can be taken back with downcast.
inline utils::Error into_error(ExchangeError error) { return utils::Error::from(std::move(error)); }

} // namespace vx_core::domain::exchanges::common

template <>
struct fmt::formatter<vx_core::domain::exchanges::common::ExchangeError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::common::ExchangeError> {};
template <>
struct fmt::formatter<vx_core::domain::exchanges::common::ExchangeErrorType>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::common::ExchangeErrorType> {};
