#pragma once

// The error check of every KuCoin REST client. A KuCoin reply is an error
// when its body is the error body {"code": "...", "msg": "..."} with a code
// other than 200000, whatever its HTTP status (a 403 is KuCoin's refusal of
// the key's permissions or IP, 400006 and 400007, not a rate limit); a body
// that is no such object (a success carries no "msg") passes on to the
// operation that reads it, unless its status is a refusal (400 and up).
// HTTP 401, 429, 503 and 504 are settled before this check by the generic
// error mapping; a 429 then keeps KuCoin's own code and message.
// https://www.kucoin.com/docs/basic-info/request#request-responses
// https://www.kucoin.com/docs-new/error-code/websocket (the gateway's codes)

#include <cstdint>
#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::kucoin::error {

using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorType;

// The codes KuCoin answers when an order's outcome is open: 500000 "Internal
// Server Error", the request having reached KuCoin and failed there.
// https://www.kucoin.com/docs/basic-info/errors-code/spot-errors-code
inline constexpr std::int64_t kUnknownOutcomeCodes[] = {500000};

// 200001-200003 invalid order, 400001-400012 (the gateway's refusals of the
// request's key, signature, IP or permissions) authentication, 429000 a rate
// limit, anything else unknown.
ExchangeErrorType kind_of_code(std::int64_t code) noexcept;

struct ErrorHandlerKucoin {
    std::optional<ExchangeError> check_error(const RestResponse& response) const;
    // An HTTP 429 (code 429000): KuCoin's message, and the wait its
    // "gw-ratelimit-reset" header announces (milliseconds until the quota
    // resets), when it gives one that reads.
    // https://www.kucoin.com/docs-new/rate-limit
    std::optional<ExchangeError> check_rate_limit(const RestResponse& response) const;
};

} // namespace vx_exchanges::kucoin::error
