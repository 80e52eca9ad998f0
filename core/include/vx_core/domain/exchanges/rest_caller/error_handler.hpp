#pragma once

// Hook of the generic REST client, one per venue market: turns a failed reply
// (status, headers and body; the reply type is the generic client's) into the
// ExchangeError of the right kind.

#include <concepts>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_core::domain::exchanges::rest_caller {

template <typename H, typename Response>
concept ErrorHandler = requires(const H& handler, const Response& response) {
    { handler.check_error(response) } -> std::same_as<common::ExchangeError>;
};

} // namespace vx_core::domain::exchanges::rest_caller
