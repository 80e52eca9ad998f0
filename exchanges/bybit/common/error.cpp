#include "bybit/common/error.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "kit/error_body.hpp"
#include "kit/text_params.hpp"
#include "kit/unknown_outcome.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::bybit::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeErrorKind;

// Bybit's error body; the legacy and the version-3 spellings name the same fields.
struct Error {
    std::string msg;
    std::int64_t code = 0;
};

constexpr auto json_record(vx_core::json::For<Error>) {
    namespace json = vx_core::json;
    return json::record("Error", json::field("msg", &Error::msg).alias("retMsg", "ret_msg"),
                        json::field("code", &Error::code).alias("retCode", "ret_code"));
}

constexpr std::string_view kResetHeader = "X-Bapi-Limit-Reset-Timestamp";

bool visible_ascii(std::string_view text) noexcept {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7e))
            return false;
    }
    return true;
}

// Bybit's message stays the error's, whatever the header says.
ExchangeError rate_limit(const RestResponse& response, std::chrono::system_clock::time_point now, std::string msg,
                         std::int64_t code) {
    const auto header = response.headers.get(kResetHeader);
    if (!header)
        return ExchangeError(ExchangeErrorKind::Unknown, std::move(msg), code);
    if (!visible_ascii(*header))
        return ExchangeError(ExchangeErrorKind::Unknown, msg + ": failed to get bybit reset timestamp", code);
    const auto reset_ms = kit::parse_i64(*header);
    if (!reset_ms)
        return ExchangeError(ExchangeErrorKind::Unknown, msg + ": failed to parse the reset timestamp to u64", code);
    // Counted in integers so that no header value can overflow: whole
    // milliseconds first, then the sub-millisecond part of now.
    using std::chrono::nanoseconds;
    const auto now_ns = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
    const std::int64_t now_ms = now_ns / 1'000'000;
    // A reset already past (a stale header, or a local clock ahead of
    // Bybit's) means no further wait rather than a negative one.
    if (*reset_ms <= now_ms)
        return ExchangeError(ExchangeErrorType::rate_limit(nanoseconds(0)), std::move(msg), code);
    const std::int64_t ahead_ms = *reset_ms - now_ms;
    constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max() / 1'000'000 - 1;
    if (ahead_ms > kMaxMs)
        return ExchangeError(ExchangeErrorType::rate_limit(nanoseconds::max()), std::move(msg), code);
    return ExchangeError(
        ExchangeErrorType::rate_limit(nanoseconds(ahead_ms * 1'000'000 - (now_ns - now_ms * 1'000'000))),
        std::move(msg), code);
}

} // namespace

std::optional<ExchangeErrorType> kind_of_code(std::int64_t code) noexcept {
    switch (code) {
    case 10003:
    case 10005:
    case 10007:
    case 100028: return ExchangeErrorKind::Authentication;
    case 10006:
    case 10018: return std::nullopt;
    case 110001:
    case 110003:
    case 110008:
    case 110019:
    case 110032:
    case 111010: return ExchangeErrorKind::InvalidOrder;
    case 110007: return ExchangeErrorKind::InsufficientFunds;
    default: return ExchangeErrorKind::Unknown;
    }
}

std::optional<ExchangeError> ErrorHandlerBybit::check_error(const RestResponse& response) const {
    return check_error_at(response, std::chrono::system_clock::now(), every_code_unknown, plain_status,
                          unknown_outcome);
}

std::optional<ExchangeError> ErrorHandlerBybit::check_error_at(const RestResponse& response,
                                                              std::chrono::system_clock::time_point now,
                                                              bool every_code_unknown, bool plain_status,
                                                              std::span<const std::int64_t> unknown_outcome) {
    auto body = kit::read_error_body<Error>(response);
    if (!body && plain_status && (response.status < 200 || response.status >= 300))
        return ExchangeError(ExchangeErrorKind::Unknown,
                             fmt::format("HTTP {}: {}", response.status,
                                         vx_core::client::rest::common::body_excerpt(response.content)),
                             std::int64_t{response.status});
    if (!body)
        return std::move(body.error());
    if (body->code == 0)
        return std::nullopt;
    const auto kind = kind_of_code(body->code);
    // A rate limit carries its wait on every market, the spot ones too.
    if (!kind)
        return rate_limit(response, now, std::move(body->msg), body->code);
    const ExchangeErrorType type = every_code_unknown ? ExchangeErrorKind::Unknown : *kind;
    return kit::with_outcome(ExchangeError(type, std::move(body->msg), body->code), unknown_outcome, body->code);
}

} // namespace vx_exchanges::bybit::error
