#include "gateio/option/rest/models.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "gateio/common/contract_order.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::gateio::option::rest::models {

namespace precision = vx_core::utils::precision;

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const SymbolInfoResult& contract) {
    auto pair = ent::CurrencyPair::construct(contract.underlying, {U'_'});
    if (!pair)
        return std::unexpected(std::move(pair.error()));
    constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1000);
    const auto delivery =
        contract.expiration_time > kMaxSeconds
            ? std::nullopt
            : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(contract.expiration_time) * 1000);
    if (!delivery)
        return std::unexpected(vx_core::utils::Error(fmt::format("Contract {} has an expiration time out of range: {}",
                                                                 contract.name, contract.expiration_time)));
    const auto min_size = static_cast<double>(contract.order_size_min);
    const auto max_size = static_cast<double>(contract.order_size_max);
    ent::market::UnifiedSymbolInfo info;
    info.symbol = std::move(*pair);
    info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(contract.order_price_round));
    info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(contract.multiplier));
    ent::market::UnifiedOptionInfo option;
    option.price = contract.strike_price;
    option.settle_coin = "USDT";
    option.option_type = contract.is_call ? ent::market::OptionType::Call : ent::market::OptionType::Put;
    option.delivery_time = *delivery;
    info.option_info = std::move(option);
    info.exchange = ent::Exchange::GateIoOption;
    info.tick_size = contract.order_price_round;
    info.max_qty = contract.multiplier * max_size;
    info.min_qty = contract.multiplier * min_size;
    info.max_amount = max_size;
    info.min_amount = min_size;
    info.quanto_multiplier = contract.multiplier;
    return info;
}

std::expected<ent::order::UnifiedOrder<OptionOrder>, vx_core::utils::Error> into_unified(
    OptionOrder order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    return gateio::models::contract_order(std::move(order), exchange, symbols, false);
}

std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const Position& position, ent::Exchange exchange,
    const std::unordered_map<std::string, SymbolInfoResult>& contracts) {
    const auto found = contracts.find(position.contract);
    if (found == contracts.end())
        return std::unexpected(gateio::models::missing_symbol(position.contract, exchange));
    auto symbol = ent::CurrencyPair::construct(position.contract, {U'_'});
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    ent::position::UnifiedPosition unified;
    unified.symbol = std::move(*symbol);
    unified.quantity = std::abs(position.size) * found->second.multiplier;
    unified.value = unified.quantity * position.entry_price;
    unified.entry_price = position.entry_price;
    unified.cumulative_realized_pnl = position.realised_pnl;
    unified.unrealized_pnl = position.unrealised_pnl;
    unified.liquidation_price = position.close_order ? position.close_order->price : 0.0;
    unified.position_side =
        position.size >= 0 ? ent::position::PositionSide::OneWayLong : ent::position::PositionSide::OneWayShort;
    unified.initial_margin = 0;
    unified.leverage = 1;
    unified.exchange = ent::Exchange::GateIoOption;
    return unified;
}

ent::balance::UnifiedBalance into_unified(const OptionsAccount& account) {
    ent::balance::UnifiedBalance unified;
    unified.coin = account.currency;
    unified.wallet_balance = account.total;
    unified.available_balance = account.available;
    unified.initial_margin = account.init_margin + account.order_margin;
    unified.maintenance_margin = account.maint_margin;
    unified.margin_balance = account.equity;
    unified.exchange = ent::Exchange::GateIoOption;
    return unified;
}

} // namespace vx_exchanges::gateio::option::rest::models
