#pragma once

// Hook of the generic REST client, one per venue market: judges every reply
// (status, headers and body; the reply type is the generic client's),
// successful ones included, and answers the ExchangeError of the right kind
// for the venue's error replies, or no error.

#include <concepts>
#include <optional>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_core::domain::exchanges::rest_caller {

template <typename H, typename Response>
concept ErrorHandler = requires(const H& handler, const Response& response) {
    { handler.check_error(response) } -> std::same_as<std::optional<common::ExchangeError>>;
};

} // namespace vx_core::domain::exchanges::rest_caller
