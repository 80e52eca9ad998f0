#pragma once

// The wallet balance of one coin.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::domain::exchanges::entities::balance {

struct UnifiedBalance {
    std::string coin;
    double wallet_balance = 0.0;
    double available_balance = 0.0;
    std::optional<double> initial_margin;
    std::optional<double> margin_balance;
    std::optional<double> maintenance_margin;
    Exchange exchange = Exchange::BinanceSpot;

    friend bool operator==(const UnifiedBalance&, const UnifiedBalance&) = default;
};

} // namespace vx_core::domain::exchanges::entities::balance
