#include "kucoin/common/error.hpp"

#include <utility>

#include "kucoin/common/envelope.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::kucoin::error {

namespace {
constexpr std::int64_t kSuccess = 200000;
} // namespace

ExchangeErrorType kind_of_code(std::int64_t code) noexcept {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    if (code >= 200001 && code <= 200003)
        return ExchangeErrorKind::InvalidOrder;
    if (code >= 400001 && code <= 400007)
        return ExchangeErrorKind::Authentication;
    return ExchangeErrorKind::Unknown;
}

std::optional<ExchangeError> ErrorHandlerKucoin::check_error(const RestResponse& response) const {
    auto body = vx_core::json::from_str<models::Err>(response.content);
    if (!body || body->code == kSuccess)
        return std::nullopt;
    return ExchangeError(kind_of_code(body->code), std::move(body->msg), body->code);
}

} // namespace vx_exchanges::kucoin::error
