#include "okx/common/error.hpp"

#include <string>

#include "kit/error_body.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::okx::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeErrorKind;

// OKX's answer object: only the top-level code and message count; the
// per-order codes inside "data" play no part.
struct Error {
    std::string msg;
    std::int64_t code = 0;
};

constexpr auto json_record(vx_core::json::For<Error>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Error", json::field("msg", &Error::msg),
                        json::field("code", &Error::code).read_with<&de::string_or_i64::deserialize>());
}

} // namespace

ExchangeErrorType kind_of_code(std::int64_t code) noexcept {
    if (code == 50011)
        return ExchangeErrorType::rate_limit(std::nullopt);
    if (code == 52916)
        return ExchangeErrorKind::InsufficientFunds;
    if (code >= 50100 && code <= 50120)
        return ExchangeErrorKind::Authentication;
    if (code >= 51000 && code <= 51326)
        return ExchangeErrorKind::InvalidOrder;
    return ExchangeErrorKind::Unknown;
}

std::optional<ExchangeError> ErrorHandlerOkx::check_error(const RestResponse& response) const {
    auto body = kit::read_error_body<Error>(response);
    if (!body)
        return std::move(body.error());
    if (body->code == 0)
        return std::nullopt;
    const ExchangeErrorType kind = kind_of_code(body->code);
    if (kind.kind == ExchangeErrorKind::RateLimit)
        return ExchangeError::rate_limit(std::nullopt);
    return ExchangeError(kind, std::move(body->msg), body->code);
}

} // namespace vx_exchanges::okx::error
