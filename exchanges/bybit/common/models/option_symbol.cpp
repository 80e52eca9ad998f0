#include "bybit/common/models/option_symbol.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kit/option_symbol.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;

namespace {

// Truncation toward zero, saturating; NaN gives 0.
std::int64_t saturating_millis(double value) noexcept {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const GetOptionSymbolData& data) {
    const auto parts = kit::split_option_symbol(data.symbol);
    if (!parts)
        return std::unexpected(parts.error());
    const auto quantity_precision = vx_core::utils::precision::get_decimal_place(data.lot_size_filter.qty_step);
    const auto price_precision = vx_core::utils::precision::get_decimal_place(data.price_filter.tick_size);
    const auto strike = kit::parse_f64((*parts)[2]);
    if (!strike)
        return std::unexpected(vx_core::utils::Error(strike.error()));

    std::string type = data.options_type;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto delivery = vx_core::utils::time::get_datetime_from_millis(saturating_millis(data.delivery_time));
    if (!delivery)
        return std::unexpected(vx_core::utils::Error(
            fmt::format("delivery time of {} out of range: {}", data.symbol, data.delivery_time)));

    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(data.base_coin, data.quote_coin);
    info.quantity_precision = static_cast<std::uint8_t>(quantity_precision);
    info.price_precision = static_cast<std::uint8_t>(price_precision);
    info.option_info = ent::market::UnifiedOptionInfo{
        *strike, data.settle_coin, type == "call" ? ent::market::OptionType::Call : ent::market::OptionType::Put,
        *delivery};
    info.exchange = ent::Exchange::BybitOption;
    info.tick_size = data.price_filter.tick_size;
    info.max_qty = data.lot_size_filter.max_order_qty;
    info.min_qty = data.lot_size_filter.min_order_qty;
    info.max_amount = std::numeric_limits<double>::max();
    info.min_amount = 1.0;
    return info;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetOptionSymbolResult& result) {
    return symbol_map(result.list);
}

} // namespace vx_exchanges::bybit::models
