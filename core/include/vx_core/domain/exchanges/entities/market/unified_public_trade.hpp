#pragma once

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct UnifiedPublicTrade {
    std::string id; // the venue's trade id
    double price = 0.0;
    double quantity = 0.0;
    order::OrderSide side = order::OrderSide::Buy;
    std::optional<order::OrderType> order_type;
    CurrencyPair symbol;
    Exchange exchange = Exchange::BinanceSpot;
    utils::time::UtcDateTime timestamp{};

    friend bool operator==(const UnifiedPublicTrade&, const UnifiedPublicTrade&) = default;
};

} // namespace vx_core::domain::exchanges::entities::market
