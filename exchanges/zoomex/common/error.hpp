#pragma once

// The error decoder of both Zoomex REST clients. Zoomex answers every
// request, failed or not, with "ret_code" and "ret_msg" in the body, so every
// reply the generic client does not judge by its status passes here:
// code 0 lets it through whatever the message says; "Too many visits!"
// (exactly) is a rate limit that waits until "rate_limit_reset_ms"; any other
// code is an Unknown error carrying Zoomex's message and code. A body that
// does not read as the family's error record is a parsing error. The linear
// record also requires "rate_limit_status" and "rate_limit"; the inverse one
// does not.

#include <chrono>
#include <cstdint>
#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "zoomex/common/api.hpp"

namespace vx_exchanges::zoomex::error {

class ErrorHandlerZoomex {
public:
    // The clock gives the wall-clock time in epoch nanoseconds; tests fix it.
    using Clock = std::int64_t (*)() noexcept;

    explicit ErrorHandlerZoomex(API api = API::LinearContract, Clock clock = &now_ns) noexcept
        : api_(api), clock_(clock) {}

    std::optional<vx_core::domain::exchanges::common::ExchangeError> check_error(
        const vx_core::client::rest::common::RestResponse& response) const;

    API api() const noexcept { return api_; }

    static std::int64_t now_ns() noexcept;

private:
    API api_;
    Clock clock_;
};

// The wait until a reset instant in epoch milliseconds, never negative and
// saturated for instants too far ahead to count in nanoseconds.
std::chrono::nanoseconds wait_until(std::int64_t reset_ms, std::int64_t now_ns) noexcept;

} // namespace vx_exchanges::zoomex::error
