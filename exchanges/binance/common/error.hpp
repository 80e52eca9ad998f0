#pragma once

// The error decoder of every Binance REST client. Binance answers a failed
// request with {"code": <negative integer>, "msg": "..."}; the decoder reads
// the body alone (the generic mapping has already settled 401, 418, 429, 503
// and 504) and gives the kind its code stands for. A body that is not such a
// record is an answer, left to the calling operation to read, when the
// status is a success; otherwise it fails with the status and the body's text.
// https://developers.binance.com/docs/binance-spot-api-docs/errors

#include <cstdint>
#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::binance::error {

using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;

// The codes Binance documents as "Execution status unknown": -1006
// UNEXPECTED_RESP and -1007 TIMEOUT, on spot and on both futures markets.
// https://developers.binance.com/docs/binance-spot-api-docs/errors
inline constexpr std::int64_t kUnknownOutcomeCodes[] = {-1006, -1007};

// The error a Binance code and message stand for: -1003 and -1015 are
// RateLimit "TOO_MANY_REQUETS" with the code -1003; the rest keep the
// message and code, those of kUnknownOutcomeCodes marked as of unknown
// outcome.
ExchangeError error_of_code(std::int64_t code, std::string msg);

struct ErrorHandlerBinance {
    std::optional<ExchangeError> check_error(const RestResponse& response) const;
};

} // namespace vx_exchanges::binance::error
