#include "bybit/copy_trade/rest/models.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/initial_margin.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::models {

ent::order::UnifiedOrder<CreateOrderResult> into_unified(const Response<CreateOrderResult>& response,
                                                         const ent::order::OrderRequest& request,
                                                         ent::Exchange exchange) {
    // Not an option market: the pair as base/quote.
    return bybit::models::placed(response.result, request, exchange);
}

ent::order::UnifiedOrder<CloseOrderResult> into_unified(const Response<CloseOrderResult>& response,
                                                        const ent::CurrencyPair& pair, ent::Exchange exchange) {
    auto order = bybit::models::acknowledged(response.result, exchange);
    order.symbol = pair.symbol(U'/');
    return order;
}

ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(const Response<CancelOrderResult>& response,
                                                                ent::Exchange exchange) {
    return bybit::models::acknowledged(response.result, exchange);
}

std::expected<std::vector<ent::order::UnifiedOrder<GetOrderResult>>, vx_core::utils::Error> into_unified(
    const GetOrderResult& result) {
    std::vector<ent::order::UnifiedOrder<GetOrderResult>> orders;
    orders.reserve(result.list.size());
    for (const GetOrderData& data : result.list) {
        std::string side = data.side;
        std::transform(side.begin(), side.end(), side.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (side != "buy" && side != "sell")
            return std::unexpected(
                vx_core::utils::Error(fmt::format("Unknown order side: {}", vx_core::utils::debug_text(data.side))));
        ent::order::UnifiedOrder<GetOrderResult> order;
        order.exchange_order_id = ent::order::ExchangeOrderId(data.order_id);
        order.client_order_id = ent::order::ClientOrderId(data.order_link_id);
        order.symbol = data.symbol;
        order.time_in_force = data.time_in_force;
        order.side = side == "buy" ? ent::order::OrderSide::Buy : ent::order::OrderSide::Sell;
        order.exchange = ent::Exchange::BybitLinear;
        order.price = data.price;
        order.quantity = data.leaves_qty.value_or(data.qty);
        order.orig = result;
        orders.push_back(std::move(order));
    }
    return orders;
}

std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionInfo& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    namespace pos = ent::position;
    pos::PositionSide side = pos::PositionSide::Closed;
    if (position.side == "None") {
        side = pos::PositionSide::Closed;
    } else if ((position.side == "Buy" || position.side == "Sell") && position.position_index <= 2) {
        const bool buy = position.side == "Buy";
        if (position.position_index == 0)
            side = buy ? pos::PositionSide::OneWayLong : pos::PositionSide::OneWayShort;
        else
            side = buy ? pos::PositionSide::HedgeLong : pos::PositionSide::HedgeShort;
    } else {
        return std::unexpected(
            vx_core::utils::Error(fmt::format("invalid position index: {}", position.position_index)));
    }
    const double leverage = position.leverage.value_or(1.0);
    const auto info = symbols.find(position.symbol);
    if (info == symbols.end())
        return std::unexpected(
            vx_core::utils::Error(fmt::format("cannot find symbol info for symbol: {}", position.symbol)));
    const auto updated =
        position.updated_time > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::nullopt
            : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(position.updated_time));
    if (!updated)
        return std::unexpected(vx_core::utils::Error(
            fmt::format("position update time out of range: {}", position.updated_time)));
    pos::UnifiedPosition out;
    out.symbol = info->second.symbol;
    out.quantity = position.size;
    out.value = position.position_value;
    out.entry_price = position.entry_price;
    out.cumulative_realized_pnl = position.cum_realised_pnl;
    out.unrealized_pnl = 0.0;
    out.liquidation_price = position.liquidation_price.value_or(0.0);
    out.position_side = side;
    out.margin = position.is_isolated ? pos::PositionMargin::Isolated : pos::PositionMargin::Cross;
    out.initial_margin = vx_core::domain::exchanges::calculate_initial_margin(position.size, position.entry_price,
                                                                              leverage);
    out.leverage = leverage;
    out.exchange = exchange;
    out.updated_time = *updated;
    return out;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(result.list.size());
    for (const GetFuturesSymbolData& data : result.list) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(data.base_currency, data.quote_currency);
        info.tick_size = data.price_filter.tick_size;
        info.price_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size));
        info.max_qty = data.lot_size_filter.max_order_qty;
        info.min_qty = data.lot_size_filter.min_order_qty;
        info.quantity_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.lot_size_filter.qty_step));
        info.max_amount = std::numeric_limits<double>::max();
        info.min_amount = 1.0;
        info.exchange = ent::Exchange::BybitLinear;
        map.insert_or_assign(data.symbol, std::move(info));
    }
    return map;
}

} // namespace vx_exchanges::bybit::copy_trade::rest::models
