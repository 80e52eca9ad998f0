#pragma once

// The error decoder of every OKX REST client. An OKX reply is judged by the
// code in its body, whatever its HTTP status: code 0 lets it through, any
// other code is an error of the kind the code table gives, so an order OKX
// refuses under HTTP 200 fails the call.
// https://www.okx.com/docs-v5/en/#error-code-rest-api

#include <cstdint>
#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::okx::error {

using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorType;

// The codes OKX documents as of unknown outcome: 50004 "API endpoint request
// timeout (does not mean that the request was successful or failed, please
// check the request result)", HTTP 400; marked whether it is the reply's
// code or a refused order's own sCode.
// https://www.okx.com/docs-v5/en/#error-code-rest-api
inline constexpr std::int64_t kUnknownOutcomeCodes[] = {50004};

// The kind of a non-zero OKX code: 50011 rate limit (no wait given), 52916
// insufficient funds, 50100-50120 authentication, 51000-51326 invalid order,
// anything else unknown.
ExchangeErrorType kind_of_code(std::int64_t code) noexcept;

struct ErrorHandlerOkx {
    std::optional<ExchangeError> check_error(const RestResponse& response) const;
};


} // namespace vx_exchanges::okx::error
