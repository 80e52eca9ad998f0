#include "vx_core/domain/exchanges/entities/order/spot_margin_type.hpp"

namespace vx_core::domain::exchanges::entities::order {

std::string_view to_exchange_format(SpotMarginType type, Exchange exchange) noexcept {
    const bool borrow = type == SpotMarginType::AutoBorrow;
    switch (exchange) {
    case Exchange::BinanceSpotMargin: return borrow ? "AUTO_BORROW" : "AUTO_REPAY";
    // These venues take a flag that enables both borrowing and repaying.
    case Exchange::BybitSpotMargin:
    case Exchange::GateIoSpotMargin:
    case Exchange::KucoinSpotMargin: return "true";
    default: return borrow ? "auto_borrow" : "auto_repay";
    }
}

} // namespace vx_core::domain::exchanges::entities::order
