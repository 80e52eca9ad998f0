#pragma once

// The error decoder of the Zoomex linear REST client: a reply is judged by
// its body's "ret_code"; 0 lets it through, any other code is an error
// carrying Zoomex's code and message. The code-to-kind table of the Zoomex
// connector's own requests comes with those requests.

#include <optional>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::zoomex::linear::rest::error {

struct ErrorHandlerZoomex {
    std::optional<vx_core::domain::exchanges::common::ExchangeError> check_error(
        const vx_core::client::rest::common::RestResponse& response) const;
};

} // namespace vx_exchanges::zoomex::linear::rest::error
