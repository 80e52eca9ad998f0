#include "paradigm/common/error.hpp"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "vx_core/json/json.hpp"

namespace vx_exchanges::paradigm::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

struct ErrorBody {
    std::optional<std::int64_t> code;
    std::optional<std::string> message;
};

constexpr auto json_record(vx_core::json::For<ErrorBody>) {
    namespace json = vx_core::json;
    return json::record("ErrorBody", json::field("code", &ErrorBody::code), json::field("message", &ErrorBody::message))
        .object_only();
}

ExchangeErrorKind kind_of(std::uint16_t status) {
    switch (status) {
    case 400: return ExchangeErrorKind::InvalidOrder;
    case 401:
    case 403: return ExchangeErrorKind::Authentication;
    case 404: return ExchangeErrorKind::OrderNotFound;
    case 429: return ExchangeErrorKind::RateLimit;
    default: return status >= 500 ? ExchangeErrorKind::ServiceUnavailable : ExchangeErrorKind::Unknown;
    }
}

} // namespace

std::optional<ExchangeError> ErrorHandlerParadigm::check_error(
    const vx_core::client::rest::common::RestResponse& response) const {
    if (response.status >= 200 && response.status < 300)
        return std::nullopt;
    auto body = vx_core::json::from_str<ErrorBody>(response.content);
    std::string message;
    std::optional<std::int64_t> code = response.status;
    if (body && body->message) {
        message = std::move(*body->message);
        if (body->code)
            code = body->code;
    } else {
        message = fmt::format("HTTP {}: {}", response.status,
                              vx_core::client::rest::common::body_excerpt(response.content));
    }
    return ExchangeError(kind_of(response.status), std::move(message), code);
}

} // namespace vx_exchanges::paradigm::error
