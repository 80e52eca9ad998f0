#pragma once

// The error decoder of the Paradigm REST client. The generic client judges
// 401, 429, 503 and 504 itself; every other reply passes here. A success
// status is no error. Any other status is one, whether or not the body
// reads: Paradigm's error body {"code", "message"} gives the code and the
// text, and the status the kind (400 an invalid order, 403 a refused key,
// 404 an order not found, 5xx the service); a body that is no such object is
// quoted as a bounded excerpt. So an operation that does not read its reply
// (a cancel) never reports a refused request as done.

#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::paradigm::error {

struct ErrorHandlerParadigm {
    std::optional<vx_core::domain::exchanges::common::ExchangeError> check_error(
        const vx_core::client::rest::common::RestResponse& response) const;
};

} // namespace vx_exchanges::paradigm::error
