#include "paradigm/common/models/strategies.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::paradigm::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(const StrategiesResult& strategy,
                                                                                  ent::Exchange exchange) {
    if (strategy.legs.empty())
        return std::unexpected(
            vx_core::utils::Error(fmt::format("Strategy {} has no legs", vx_core::utils::debug_text(strategy.name))));
    if (!std::isfinite(strategy.min_tick_size) || !std::isfinite(strategy.min_order_size_decimal))
        return std::unexpected(vx_core::utils::Error(
            fmt::format("Strategy {} has a step without decimal places", vx_core::utils::debug_text(strategy.name))));
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(strategy.legs.front().base_currency, strategy.legs.front().quote_currency);
    info.price_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(strategy.min_tick_size));
    info.quantity_precision =
        static_cast<std::uint8_t>(vx_core::utils::precision::get_decimal_place(strategy.min_order_size_decimal));
    info.tick_size = strategy.min_tick_size;
    info.min_qty = strategy.min_block_size_decimal;
    info.max_qty = std::numeric_limits<double>::max();
    info.max_amount = std::numeric_limits<double>::max();
    info.min_amount = 1.0;
    info.exchange = exchange;
    return info;
}

std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const Strategies& catalogue, ent::Exchange exchange) {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.reserve(catalogue.results.size());
    for (const StrategiesResult& strategy : catalogue.results) {
        auto info = into_unified(strategy, exchange);
        if (!info)
            return std::unexpected(std::move(info.error()));
        map.insert_or_assign(strategy.name, std::move(*info));
    }
    return map;
}

std::string debug_string(const Strategies& catalogue) {
    std::string names;
    for (const StrategiesResult& strategy : catalogue.results) {
        names.append(names.empty() ? ": " : ", ");
        names.append(vx_core::utils::debug_text(strategy.name));
    }
    return fmt::format("Strategies {{ prev: {}, next: {}, results: [..{} strategies{}] }}",
                       vx_core::utils::debug_text(catalogue.prev), vx_core::utils::debug_text(catalogue.next),
                       catalogue.results.size(), names);
}

} // namespace vx_exchanges::paradigm::models
