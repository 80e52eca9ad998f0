#pragma once

// The error decoder of the Bybit REST clients. A Bybit reply is judged by the
// code in its body, not by its HTTP status: code 0 lets it through, any
// other code is an error of the kind the code table gives. Rate-limit codes carry the wait until the reset time of
// the reply's "X-Bapi-Limit-Reset-Timestamp" header.
// https://bybit-exchange.github.io/docs/v5/error

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::bybit::error {

using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorType;

// The codes that leave an order's outcome open: 10000 "Server Timeout",
// 10016 "Server error" (under HTTP 200, where other venues send a 504 or a
// 500), spot's 170007 "Timeout waiting for response from backend server" and
// 170146 "Order creation timeout".
// https://bybit-exchange.github.io/docs/v5/error
inline constexpr std::int64_t kUnknownOutcomeCodes[] = {10000, 10016, 170007, 170146};

// The kind of a non-zero Bybit code; nullopt for the rate-limit codes, whose
// answer depends on the reply's headers.
std::optional<ExchangeErrorType> kind_of_code(std::int64_t code) noexcept;

struct ErrorHandlerBybit {
    // The spot markets' hook tells no other codes apart: every non-zero code
    // but a rate limit's is Unknown.
    bool every_code_unknown = false;
    // Whether a failed HTTP status whose body is no error object (a
    // gateway's plain "404 page not found") is reported as "HTTP {}: {}"
    // with the status as code rather than as unreadable (Zoomex).
    bool plain_status = false;
    // The codes marked as of unknown outcome: Bybit's, or those of a venue
    // speaking Bybit's interface (Zoomex).
    std::span<const std::int64_t> unknown_outcome = kUnknownOutcomeCodes;

    std::optional<ExchangeError> check_error(const RestResponse& response) const;

    // The same judged at `now` (rate-limit waits are counted from it).
    static std::optional<ExchangeError> check_error_at(const RestResponse& response,
                                                       std::chrono::system_clock::time_point now,
                                                       bool every_code_unknown = false, bool plain_status = false,
                                                       std::span<const std::int64_t> unknown_outcome =
                                                           kUnknownOutcomeCodes);
};

} // namespace vx_exchanges::bybit::error
