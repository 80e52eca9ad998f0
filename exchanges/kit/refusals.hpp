#pragma once

// The fixed refusals of connector operations that send nothing.

#include <string_view>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// What the market does not offer at all: "BybitLinear does not support get_order_book_snapshot".
inline vx_core::utils::Error unsupported(vx_core::domain::exchanges::entities::Exchange exchange,
                                         std::string_view operation) {
    return vx_core::utils::Error(
        fmt::format("{} does not support {}", vx_core::domain::exchanges::entities::debug_string(exchange), operation));
}

} // namespace vx_exchanges::kit
