#include "zoomex/common/models.hpp"

namespace vx_exchanges::zoomex::models {

std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    const BalanceMap& coins, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> out;
    out.reserve(coins.size());
    for (const auto& [coin, record] : coins) {
        vx_core::domain::exchanges::entities::balance::UnifiedBalance balance;
        balance.coin = coin;
        balance.wallet_balance = record.wallet_balance;
        balance.available_balance = record.available_balance;
        balance.exchange = exchange;
        out.push_back(std::move(balance));
    }
    return out;
}

} // namespace vx_exchanges::zoomex::models
