#include "binance/common/models/balance.hpp"

namespace vx_exchanges::binance::models {

std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    BalanceResultResponse reply, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> out;
    out.reserve(reply.size());
    for (GetBalanceResult& coin : reply) {
        vx_core::domain::exchanges::entities::balance::UnifiedBalance balance;
        balance.coin = std::move(coin.coin);
        balance.wallet_balance = coin.free + coin.locked;
        balance.available_balance = coin.free;
        balance.exchange = exchange;
        out.push_back(std::move(balance));
    }
    return out;
}

std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    SpotAccount reply, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> out;
    out.reserve(reply.balances.size());
    for (AccountBalance& asset : reply.balances) {
        vx_core::domain::exchanges::entities::balance::UnifiedBalance balance;
        balance.coin = std::move(asset.asset);
        balance.wallet_balance = asset.free + asset.locked;
        balance.available_balance = asset.free;
        balance.exchange = exchange;
        out.push_back(std::move(balance));
    }
    return out;
}

} // namespace vx_exchanges::binance::models
