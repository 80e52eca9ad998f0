#pragma once

// Whether a spot-margin order borrows what it lacks or repays a loan with its proceeds.

#include <cstdint>
#include <string_view>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::domain::exchanges::entities::order {

enum class SpotMarginType : std::uint8_t { AutoBorrow = 0, AutoRepay = 1 };

std::string_view to_exchange_format(SpotMarginType type, Exchange exchange) noexcept;

} // namespace vx_core::domain::exchanges::entities::order
