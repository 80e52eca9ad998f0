#include "kucoin/common/error.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "kit/unknown_outcome.hpp"

#include "kucoin/common/envelope.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::kucoin::error {

namespace {
constexpr std::int64_t kSuccess = 200000;
// The resource pool's quota used up (HTTP 429).
constexpr std::int64_t kQuotaUsedUp = 429000;
// A day: far past any quota window of KuCoin's (30 s).
constexpr std::int64_t kMaxWaitMillis = 86'400'000;
} // namespace

ExchangeErrorType kind_of_code(std::int64_t code) noexcept {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    if (code >= 200001 && code <= 200003)
        return ExchangeErrorKind::InvalidOrder;
    if (code >= 400001 && code <= 400012)
        return ExchangeErrorKind::Authentication;
    if (code == kQuotaUsedUp)
        return ExchangeErrorType::rate_limit(std::nullopt);
    return ExchangeErrorKind::Unknown;
}

std::optional<ExchangeError> ErrorHandlerKucoin::check_error(const RestResponse& response) const {
    auto body = vx_core::json::from_str<models::Err>(response.content);
    if (body) {
        if (body->code == kSuccess)
            return std::nullopt;
        return kit::with_outcome(ExchangeError(kind_of_code(body->code), std::move(body->msg), body->code),
                                 kUnknownOutcomeCodes, body->code);
    }
    // A refusal without KuCoin's body (a proxy's page) is no reply to read.
    if (response.status >= 400)
        return ExchangeError(vx_core::domain::exchanges::common::ExchangeErrorKind::Unknown,
                             fmt::format("HTTP status {}: {}", response.status,
                                         vx_core::client::rest::common::body_excerpt(response.content)),
                             std::nullopt);
    return std::nullopt;
}

std::optional<ExchangeError> ErrorHandlerKucoin::check_rate_limit(const RestResponse& response) const {
    std::optional<std::chrono::nanoseconds> wait;
    if (const auto header = response.headers.get("gw-ratelimit-reset")) {
        // Milliseconds; a value that does not read (or runs past the cap the
        // error keeps anyway) announces no wait.
        const auto millis = kit::parse_i64(*header);
        if (millis && *millis >= 0 && *millis <= kMaxWaitMillis)
            wait = std::chrono::milliseconds(*millis);
    }
    std::string message = "Too Many Requests";
    std::optional<std::int64_t> code;
    if (auto body = vx_core::json::from_str<models::Err>(response.content)) {
        message = std::move(body->msg);
        code = body->code;
    }
    return ExchangeError(ExchangeErrorType::rate_limit(wait), std::move(message), code);
}

} // namespace vx_exchanges::kucoin::error
