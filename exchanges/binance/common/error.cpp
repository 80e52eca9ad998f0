#include "binance/common/error.hpp"

#include <string>

#include <fmt/format.h>

#include "kit/unknown_outcome.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::binance::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeErrorKind;
using vx_core::domain::exchanges::common::ExchangeErrorType;

struct Error {
    std::int64_t code = 0;
    std::string msg;
};

constexpr auto json_record(vx_core::json::For<Error>) {
    namespace json = vx_core::json;
    return json::record("Error", json::field("code", &Error::code), json::field("msg", &Error::msg));
}

bool between(std::int64_t code, std::int64_t low, std::int64_t high) noexcept { return low <= code && code <= high; }

} // namespace

ExchangeError error_of_code(std::int64_t code, std::string msg) {
    // Binance's text says what was exceeded, or until when the IP is banned.
    if (code == -1003 || code == -1015)
        return ExchangeError(ExchangeErrorType::rate_limit(std::nullopt), std::move(msg), -1003);
    ExchangeErrorKind kind = ExchangeErrorKind::Unknown;
    if (code == -1014)
        kind = ExchangeErrorKind::OrderNotFound;
    else if (code == -2014 || code == -2015 || code == -2017 || code == -4056 || code == -4057)
        kind = ExchangeErrorKind::Authentication;
    else if (between(code, -1008, -1004))
        kind = ExchangeErrorKind::ServiceUnavailable;
    else if (between(code, -1106, -1101))
        kind = ExchangeErrorKind::UnviableParameter;
    else if (between(code, -1136, -1108))
        kind = ExchangeErrorKind::InvalidOrder;
    return kit::with_outcome(ExchangeError(kind, std::move(msg), code), kUnknownOutcomeCodes, code);
}

std::optional<ExchangeError> ErrorHandlerBinance::check_error(const RestResponse& response) const {
    auto body = vx_core::json::from_str<Error>(response.content);
    if (!body) {
        // A failure that is no Binance error body (an HTML page for a path
        // the host does not serve, a proxy's text) fails with what came, not
        // as a reply the operation cannot parse.
        if (response.status >= 200 && response.status <= 299)
            return std::nullopt;
        return ExchangeError(ExchangeErrorKind::Unknown,
                             fmt::format("HTTP status {}: {}", response.status,
                                         vx_core::client::rest::common::body_excerpt(response.content)),
                             std::nullopt);
    }
    return error_of_code(body->code, std::move(body->msg));
}

} // namespace vx_exchanges::binance::error
