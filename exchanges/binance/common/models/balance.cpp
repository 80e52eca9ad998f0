#include "binance/common/models/balance.hpp"

namespace vx_exchanges::binance::models {

namespace {

namespace ent = vx_core::domain::exchanges::entities;

ent::balance::UnifiedBalance balance_of(std::string coin, double free, double locked, ent::Exchange exchange) {
    ent::balance::UnifiedBalance balance;
    balance.coin = std::move(coin);
    balance.wallet_balance = free + locked;
    balance.available_balance = free;
    balance.exchange = exchange;
    return balance;
}

} // namespace

std::vector<ent::balance::UnifiedBalance> into_unified(BalanceResultResponse reply, ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    out.reserve(reply.size());
    for (GetBalanceResult& coin : reply)
        out.push_back(balance_of(std::move(coin.coin), coin.free, coin.locked, exchange));
    return out;
}

std::vector<ent::balance::UnifiedBalance> into_unified(SpotAccount reply, ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    out.reserve(reply.balances.size());
    for (AccountBalance& asset : reply.balances)
        out.push_back(balance_of(std::move(asset.asset), asset.free, asset.locked, exchange));
    return out;
}

} // namespace vx_exchanges::binance::models
