#include "bybit/common/models/futures_symbol.hpp"

#include <limits>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::utils::debug_text;

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result) {
    ent::Exchange exchange = ent::Exchange::BybitLinear;
    if (result.category == "linear")
        exchange = ent::Exchange::BybitLinear;
    else if (result.category == "inverse")
        exchange = ent::Exchange::BybitInverse;
    else
        return std::unexpected(vx_core::utils::Error(fmt::format("Unknown category: {}", result.category)));

    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(result.list.size());
    for (const GetFuturesSymbolData& data : result.list) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = ent::CurrencyPair(data.base_coin, data.quote_coin);
        // The step gives the quantity's decimals: a minimum of 1 in steps
        // of 0.1 takes 10.5.
        info.quantity_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.lot_size_filter.qty_step));
        info.price_precision =
            static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size));
        info.exchange = exchange;
        info.tick_size = data.price_filter.tick_size;
        info.max_qty = data.lot_size_filter.max_order_qty;
        info.min_qty = data.lot_size_filter.min_order_qty;
        info.max_amount = std::numeric_limits<double>::max();
        info.min_amount = 1.0;
        map.insert_or_assign(data.symbol, std::move(info));
    }
    return map;
}

std::string debug_string(const GetLinearLeverageFilter& filter) {
    return fmt::format("GetLinearLeverageFilter {{ min_leverage: {}, max_leverage: {}, leverage_step: {} }}",
                       debug_text(filter.min_leverage), debug_text(filter.max_leverage),
                       debug_text(filter.leverage_step));
}

std::string debug_string(const GetLinearPriceFilter& filter) {
    return fmt::format("GetLinearPriceFilter {{ min_price: {}, max_price: {}, tick_size: {} }}",
                       debug_text(filter.min_price), debug_text(filter.max_price), debug_text(filter.tick_size));
}

std::string debug_string(const GetLinearLotSizeFilter& filter) {
    return fmt::format("GetLinearLotSizeFilter {{ max_order_qty: {}, min_order_qty: {}, qty_step: {}, "
                       "post_only_max_order_qty: {} }}",
                       debug_text(filter.max_order_qty), debug_text(filter.min_order_qty),
                       debug_text(filter.qty_step), debug_text(filter.post_only_max_order_qty));
}

std::string debug_string(const GetFuturesSymbolData& d) {
    return fmt::format(
        "GetFuturesSymbolData {{ symbol: {}, contract_type: {}, status: {}, base_coin: {}, quote_coin: {}, "
        "launch_time: {}, delivery_time: {}, delivery_fee_rate: {}, price_scale: {}, leverage_filter: {}, "
        "price_filter: {}, lot_size_filter: {}, unified_margin_trade: {}, funding_interval: {}, settle_coin: {} }}",
        debug_text(d.symbol), debug_text(d.contract_type), debug_text(d.status), debug_text(d.base_coin),
        debug_text(d.quote_coin), d.launch_time, debug_text(d.delivery_time), debug_text(d.delivery_fee_rate),
        debug_text(d.price_scale), debug_string(d.leverage_filter), debug_string(d.price_filter),
        debug_string(d.lot_size_filter), debug_text(d.unified_margin_trade), d.funding_interval,
        debug_text(d.settle_coin));
}

} // namespace vx_exchanges::bybit::models
