#include "bybit/common/models/balance.hpp"

#include <iterator>

namespace vx_exchanges::bybit::models {

namespace bal = vx_core::domain::exchanges::entities::balance;

std::expected<std::vector<bal::UnifiedBalance>, vx_core::utils::Error> into_unified(
    const GetBalanceFullData& account, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<bal::UnifiedBalance> balances;
    balances.reserve(account.coin.size());
    for (const GetBalanceData& entry : account.coin) {
        bal::UnifiedBalance balance;
        balance.exchange = exchange;
        balance.coin = entry.coin;
        balance.wallet_balance = entry.wallet_balance.value_or(0.0);
        balance.available_balance = entry.available_to_withdraw.value_or(0.0);
        balance.initial_margin = account.total_initial_margin;
        balance.margin_balance = account.total_margin_balance;
        balance.maintenance_margin = account.total_maintenance_margin;
        balances.push_back(std::move(balance));
    }
    return balances;
}

std::expected<std::vector<bal::UnifiedBalance>, vx_core::utils::Error> into_unified(
    const GetBalanceResult& result, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<bal::UnifiedBalance> balances;
    for (const GetBalanceFullData& account : result.list) {
        auto converted = into_unified(account, exchange);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        balances.insert(balances.end(), std::make_move_iterator(converted->begin()),
                        std::make_move_iterator(converted->end()));
    }
    return balances;
}

} // namespace vx_exchanges::bybit::models
