#include "binance/option/rest/models.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kit/option_symbol.hpp"
#include "kit/text_params.hpp"
#include "kit/update_time.hpp"
#include "vx_core/domain/exchanges/initial_margin.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::option::rest::models {

namespace {

using vx_core::utils::Error;
namespace futures = binance::models::futures;

std::expected<ent::market::UnifiedSymbolInfo, Error> symbol_info(const SymbolData& data) {
    using vx_core::utils::precision::get_decimal_place;
    const futures::FilterSummary filters = futures::summarize(data.filters);
    const auto parts = kit::split_option_symbol(data.symbol);
    if (!parts)
        return std::unexpected(parts.error());
    if (filters.lot_size == nullptr)
        return std::unexpected(Error("Unable to find 'minQty' in SymbolFilters"));
    if (filters.price == nullptr)
        return std::unexpected(Error("Unable to find 'minPrice' in SymbolFilters"));
    const auto strike = kit::parse_f64((*parts)[2]);
    if (!strike)
        return std::unexpected(Error(strike.error()));
    // A date past what the clock type holds is not a delivery time.
    const auto delivery = data.expiry_date > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                              ? std::nullopt
                              : vx_core::utils::time::get_datetime_from_millis(
                                    static_cast<std::int64_t>(data.expiry_date));
    if (!delivery)
        return std::unexpected(
            Error(fmt::format("Expiry date of {} out of range: {}", data.symbol, data.expiry_date)));
    const auto& lot = *filters.lot_size;
    // Decimal places of a non-finite minimum are not defined: none.
    const auto places = [](double value) -> std::uint8_t {
        return std::isfinite(value) ? static_cast<std::uint8_t>(get_decimal_place(value)) : 0;
    };
    std::string side = data.side;
    std::transform(side.begin(), side.end(), side.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(std::string((*parts)[0]), data.quote_asset);
    info.quantity_precision = places(lot.min_qty);
    info.price_precision = places(filters.price->min_price);
    info.option_info = ent::market::UnifiedOptionInfo{
        *strike, data.quote_asset, side == "call" ? ent::market::OptionType::Call : ent::market::OptionType::Put,
        *delivery};
    info.exchange = ent::Exchange::BinanceOption;
    info.tick_size = filters.price->tick_size;
    info.max_qty = lot.max_qty;
    info.min_qty = lot.min_qty;
    info.max_amount = lot.max_qty;
    info.min_amount = lot.min_qty;
    return info;
}

} // namespace

std::expected<vx_core::domain::exchanges::SymbolInfoMap, Error> into_unified(const SymbolInfoResult& result) {
    vx_core::domain::exchanges::SymbolInfoMap out;
    out.reserve(result.option_symbols.size());
    for (const SymbolData& data : result.option_symbols) {
        auto info = symbol_info(data);
        if (!info)
            return std::unexpected(std::move(info.error()));
        out.insert_or_assign(data.symbol, std::move(*info));
    }
    return out;
}

std::expected<ent::position::UnifiedPosition, Error> into_unified(
    const PositionRisk& risk, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto found = symbols.find(risk.symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("Symbol {} not found", risk.symbol)));
    const auto side = binance::models::position_side(risk.quantity, risk.position_side);
    if (!side)
        return std::unexpected(side.error());
    constexpr double kLeverage = 1;
    const double quantity = std::fabs(risk.position_cost ? *risk.position_cost : risk.quantity);
    ent::position::UnifiedPosition position;
    position.symbol = found->second.symbol;
    position.quantity = quantity;
    position.value = quantity * risk.entry_price;
    position.entry_price = risk.entry_price;
    position.unrealized_pnl = risk.unrealized_profit;
    position.liquidation_price = 0;
    position.position_side = *side;
    position.margin = ent::position::PositionMargin::Cross;
    position.initial_margin = vx_core::domain::exchanges::calculate_initial_margin(quantity, risk.entry_price, kLeverage);
    position.leverage = kLeverage;
    position.exchange = exchange;
    position.updated_time = kit::update_time_of_millis(risk.time);
    return position;
}

} // namespace vx_exchanges::binance::option::rest::models
