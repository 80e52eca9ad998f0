#pragma once

// The trading rules of one instrument. Its JSON text is what the
// symbol-information cache stores, so writing and reading it must round-trip.

#include <cstdint>
#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_option_info.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct UnifiedSymbolInfo {
    CurrencyPair symbol;
    std::uint8_t quantity_precision = 0; // decimal places of quantities
    std::uint8_t price_precision = 0;    // decimal places of prices
    std::optional<UnifiedOptionInfo> option_info;
    Exchange exchange = Exchange::BinanceSpot;
    double tick_size = 0.0;
    double max_qty = 0.0;
    double min_qty = 0.0;
    double max_amount = 0.0;
    double min_amount = 0.0;
    std::optional<double> quanto_multiplier;

    friend bool operator==(const UnifiedSymbolInfo&, const UnifiedSymbolInfo&) = default;
};

std::string debug_string(const UnifiedSymbolInfo& info);

// JSON, in field order. The float limits are numbers when finite and "inf",
// "-inf" or "NaN" otherwise: venues state unbounded limits as infinity, and a
// JSON number cannot hold one, so the cached text would not read back.
constexpr auto json_record(json::For<UnifiedSymbolInfo>) {
    using utils::deserializer::LosslessFloat;
    using S = UnifiedSymbolInfo;
    return json::record("UnifiedSymbolInfo", json::field("symbol", &S::symbol),
                        json::field("quantity_precision", &S::quantity_precision),
                        json::field("price_precision", &S::price_precision),
                        json::field("option_info", &S::option_info), json::field("exchange", &S::exchange),
                        json::field("tick_size", &S::tick_size).with<LosslessFloat>(),
                        json::field("max_qty", &S::max_qty).with<LosslessFloat>(),
                        json::field("min_qty", &S::min_qty).with<LosslessFloat>(),
                        json::field("max_amount", &S::max_amount).with<LosslessFloat>(),
                        json::field("min_amount", &S::min_amount).with<LosslessFloat>(),
                        json::field("quanto_multiplier", &S::quanto_multiplier)
                            .with<utils::deserializer::LosslessFloatOpt>()
                            .or_default());
}

} // namespace vx_core::domain::exchanges::entities::market
