#pragma once

// Paradigm's strategy catalogue (GET /v1/fs/strategies): a page of
// strategies, each a spread of legs, with the cursors of the pages around
// it. The client joins the pages into one catalogue and keeps it in the
// shared cache as the JSON these tables write (camel-case keys; the
// snake-case spellings are read too), which reads back equal. A strategy is
// found by its name and addressed on the venue by its id.
// Paradigm API documentation: future spreads, GET /v1/fs/strategies.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::paradigm::models {

// Sizes and steps stay the venue's text.
struct Leg {
    std::string instrument_id;
    std::string instrument_name;
    std::string venue_instrument_name;
    std::string kind;
    std::string base_currency;
    std::string clearing_currency;
    std::string quote_currency;
    std::string settlement_currency;
    std::string min_tick_size;
    std::string min_order_size_decimal;
    std::string min_block_size_decimal;
    std::string margin_type;
    std::string state;
    std::int64_t expires_at = 0;
    std::uint64_t created_at = 0;
    std::string ratio;
    std::string side;
    std::uint64_t contract_size = 0;
    std::string product_code;
    friend bool operator==(const Leg&, const Leg&) = default;
};

constexpr auto json_record(vx_core::json::For<Leg>) {
    namespace json = vx_core::json;
    using L = Leg;
    return json::record(
        "Leg", json::field("instrumentId", &L::instrument_id).alias("instrument_id"),
        json::field("instrumentName", &L::instrument_name).alias("instrument_name"),
        json::field("venueInstrumentName", &L::venue_instrument_name).alias("venue_instrument_name"),
        json::field("kind", &L::kind), json::field("baseCurrency", &L::base_currency).alias("base_currency"),
        json::field("clearingCurrency", &L::clearing_currency).alias("clearing_currency"),
        json::field("quoteCurrency", &L::quote_currency).alias("quote_currency"),
        json::field("settlementCurrency", &L::settlement_currency).alias("settlement_currency"),
        json::field("minTickSize", &L::min_tick_size).alias("min_tick_size"),
        json::field("minOrderSizeDecimal", &L::min_order_size_decimal).alias("min_order_size_decimal"),
        json::field("minBlockSizeDecimal", &L::min_block_size_decimal).alias("min_block_size_decimal"),
        json::field("marginType", &L::margin_type).alias("margin_type"), json::field("state", &L::state),
        json::field("expiresAt", &L::expires_at).alias("expires_at"),
        json::field("createdAt", &L::created_at).alias("created_at"), json::field("ratio", &L::ratio),
        json::field("side", &L::side), json::field("contractSize", &L::contract_size).alias("contract_size"),
        json::field("productCode", &L::product_code).alias("product_code"));
}

struct StrategiesResult {
    std::string id;
    std::string venue;
    std::string name;
    std::string state;
    std::string kind;
    std::string base_currency;
    std::string clearing_currency;
    std::string quote_currency;
    std::string settlement_currency;
    double min_tick_size = 0.0;
    double min_order_size_decimal = 0.0;
    double min_block_size_decimal = 0.0;
    std::uint64_t created_at = 0;
    std::int64_t expires_at = 0;
    std::uint64_t last_updated = 0;
    std::string margin_type;
    std::vector<Leg> legs;
    friend bool operator==(const StrategiesResult&, const StrategiesResult&) = default;
};

constexpr auto json_record(vx_core::json::For<StrategiesResult>) {
    namespace json = vx_core::json;
    using S = StrategiesResult;
    return json::record(
        "StrategiesResult", json::field("id", &S::id), json::field("venue", &S::venue), json::field("name", &S::name),
        json::field("state", &S::state), json::field("kind", &S::kind),
        json::field("baseCurrency", &S::base_currency).alias("base_currency"),
        json::field("clearingCurrency", &S::clearing_currency).alias("clearing_currency"),
        json::field("quoteCurrency", &S::quote_currency).alias("quote_currency"),
        json::field("settlementCurrency", &S::settlement_currency).alias("settlement_currency"),
        kit::text_number("minTickSize", &S::min_tick_size).alias("min_tick_size"),
        kit::text_number("minOrderSizeDecimal", &S::min_order_size_decimal).alias("min_order_size_decimal"),
        kit::text_number("minBlockSizeDecimal", &S::min_block_size_decimal).alias("min_block_size_decimal"),
        json::field("createdAt", &S::created_at).alias("created_at"),
        json::field("expiresAt", &S::expires_at).alias("expires_at"),
        json::field("lastUpdated", &S::last_updated).alias("last_updated"),
        json::field("marginType", &S::margin_type).alias("margin_type"), json::field("legs", &S::legs));
}

// One page, or the whole catalogue once the pages are joined.
struct Strategies {
    std::optional<std::string> prev;
    std::optional<std::string> next;
    std::vector<StrategiesResult> results;
    friend bool operator==(const Strategies&, const Strategies&) = default;
};

constexpr auto json_record(vx_core::json::For<Strategies>) {
    namespace json = vx_core::json;
    return json::record("Strategies", json::field("prev", &Strategies::prev),
                        json::field("next", &Strategies::next), json::field("results", &Strategies::results));
}

// The strategy's unified rules: the pair of its first leg, precision from
// the tick and order-size steps, the block minimum as the least quantity.
// A strategy without legs, or with a step that has no decimal form, fails.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(
    const StrategiesResult& strategy, vx_core::domain::exchanges::entities::Exchange exchange);

// Strategy name to its rules; a later strategy of the same name wins; the
// first strategy that fails fails the whole catalogue.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const Strategies& catalogue, vx_core::domain::exchanges::entities::Exchange exchange);

// "Strategies { prev: None, next: None, results: [..2 strategies: "A", "B"] }"
std::string debug_string(const Strategies& catalogue);

} // namespace vx_exchanges::paradigm::models
