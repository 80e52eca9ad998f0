#include "gateio/spot/rest/models.hpp"

#include <chrono>
#include <cmath>
#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace vx_exchanges::gateio::spot::rest::models {

namespace {

std::vector<ent::market::Level> unified_levels(const std::vector<Level>& levels) {
    std::vector<ent::market::Level> out;
    out.reserve(levels.size());
    for (const Level& level : levels)
        out.push_back({level.price, level.quantity, ent::market::LevelAction::Update});
    return out;
}

// A traded figure of an order: a decimal text that is finite and not negative.
std::expected<double, vx_core::utils::Error> figure(std::string_view key, const std::string& text) {
    double value = 0.0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0)
        return std::unexpected(vx_core::utils::Error(fmt::format("Order {} {:?} is not a quantity", key, text)));
    return value;
}

} // namespace

ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& pair, ent::Exchange exchange) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(pair.base, pair.quote);
    info.quantity_precision = static_cast<std::uint8_t>(pair.amount_precision);
    info.price_precision = static_cast<std::uint8_t>(pair.precision);
    info.exchange = exchange;
    info.tick_size = 1.0 / std::pow(10.0, static_cast<double>(pair.precision));
    info.max_qty = std::numeric_limits<double>::max();
    info.min_qty = pair.min_base_amount.value_or(0.0);
    info.max_amount = std::numeric_limits<double>::max();
    // Gate.io states no minimum order value for some pairs; 1 quote unit is its floor.
    info.min_amount = pair.min_quote_amount.value_or(1.0);
    return info;
}

std::expected<ent::order::UnifiedOrder<OrderRecord>, vx_core::utils::Error> into_unified(
    OrderRecord record, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    using Kind = ent::order::OrderType::Kind;
    const auto found = symbols.find(record.currency_pair);
    if (found == symbols.end())
        return std::unexpected(vx_core::utils::Error(fmt::format("Cannot find symbol info for {} in exchange {}",
                                                                 record.currency_pair, ent::to_string(exchange))));
    ent::order::UnifiedOrder<OrderRecord> order;
    order.exchange_order_id.value = record.id;
    order.client_order_id.value = gateio::models::client_order_id_of(record.text);
    order.symbol = found->second.symbol.symbol('_');
    order.price = record.price;
    order.quantity = record.amount;
    const bool market_buy =
        record.order_type.kind() == Kind::Market && record.side == ent::order::OrderSide::Buy;
    if (market_buy && record.status != "open") {
        const auto bought = figure("filled_amount", record.filled_amount.value_or("0"));
        const auto spent = figure("filled_total", record.filled_total.empty() ? "0" : record.filled_total);
        if (!bought)
            return std::unexpected(bought.error());
        if (!spent)
            return std::unexpected(spent.error());
        order.quantity = *bought;
        const auto average = figure("avg_deal_price", record.avg_deal_price.value_or("0"));
        if (!average)
            return std::unexpected(average.error());
        if (*average > 0.0)
            order.price = *average;
        else if (*bought > 0.0 && *spent > 0.0)
            order.price = *spent / *bought;
    }
    order.order_type = gateio::models::rests(record.time_in_force, record.price) ? ent::order::OrderType::limit()
                                                                                : ent::order::OrderType::market();
    order.side = record.side;
    order.time_in_force = record.time_in_force;
    order.exchange = exchange;
    order.orig = std::move(record);
    return order;
}

ent::market::UnifiedOrderBook into_unified(const OrderBookSnapshot& snapshot, ent::Exchange exchange,
                                           ent::CurrencyPair pair) {
    ent::market::UnifiedOrderBook book;
    book.symbol = std::move(pair);
    book.data_type = ent::market::OrderBookDataType::Snapshot;
    book.last_update_time = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    book.last_update_id = snapshot.id;
    book.bids = unified_levels(snapshot.bids);
    book.asks = unified_levels(snapshot.asks);
    book.exchange = exchange;
    return book;
}

std::vector<ent::balance::UnifiedBalance> into_unified(const std::vector<SpotAccountResult>& account,
                                                       ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    out.reserve(account.size());
    for (const SpotAccountResult& coin : account) {
        ent::balance::UnifiedBalance unified;
        unified.coin = coin.currency;
        unified.wallet_balance = coin.available + coin.locked;
        unified.available_balance = coin.available;
        unified.exchange = exchange;
        out.push_back(std::move(unified));
    }
    return out;
}

std::vector<ent::balance::UnifiedBalance> into_unified(const BalanceResultResponse& account, ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    out.reserve(account.balances.size());
    for (const auto& [coin, balance] : account.balances) {
        ent::balance::UnifiedBalance unified;
        unified.coin = coin;
        unified.wallet_balance = balance.available + balance.freeze;
        unified.available_balance = balance.available;
        unified.initial_margin = account.total_initial_margin;
        unified.margin_balance = account.total_available_margin;
        unified.maintenance_margin = account.total_maintenance_margin;
        unified.exchange = exchange;
        out.push_back(std::move(unified));
    }
    return out;
}

} // namespace vx_exchanges::gateio::spot::rest::models
