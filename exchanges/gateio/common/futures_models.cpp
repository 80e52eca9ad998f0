#include "gateio/common/futures_models.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gateio/common/contract_order.hpp"
#include "kit/update_time.hpp"

namespace vx_exchanges::gateio::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<ent::order::UnifiedOrder<FuturesOrder>, vx_core::utils::Error> into_unified(
    FuturesOrder order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const bool reduce_only = order.is_reduce_only;
    return contract_order(std::move(order), exchange, symbols, reduce_only);
}

std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const FuturesPosition& position, ent::Exchange exchange,
    const std::unordered_map<std::string, ContractRecord>& contracts, Settlement settlement) {
    const auto found = contracts.find(position.contract);
    if (found == contracts.end())
        return std::unexpected(missing_symbol(position.contract, exchange));
    const auto split = position.contract.find('_');
    ent::position::UnifiedPosition unified;
    unified.symbol = ent::CurrencyPair(position.contract.substr(0, split),
                                       split == std::string::npos ? "" : position.contract.substr(split + 1));
    unified.position_side = position_side(position.mode, position.size);
    unified.quantity = contract_size(found->second, settlement).quantity(std::abs(position.size));
    unified.value = position.value.value_or(settlement_value(settlement, unified.quantity, position.entry_price));
    unified.entry_price = position.entry_price;
    unified.cumulative_realized_pnl = position.realised_pnl;
    unified.liquidation_price = position.liq_price;
    unified.initial_margin = position.margin;
    unified.leverage = position.leverage;
    unified.exchange = exchange;
    unified.updated_time = kit::update_time_of_seconds(position.update_time);
    return unified;
}

ent::balance::UnifiedBalance into_unified(const FuturesAccount& account, ent::Exchange exchange) {
    ent::balance::UnifiedBalance unified;
    unified.coin = account.currency;
    unified.wallet_balance = account.total;
    unified.available_balance = account.available;
    unified.initial_margin =
        account.position_margin.value_or(account.position_initial_margin.value_or(0.0)) + account.order_margin;
    unified.margin_balance = account.total + account.unrealised_pnl;
    unified.exchange = exchange;
    return unified;
}

} // namespace vx_exchanges::gateio::models
