#pragma once

// OKX's option instrument record: the strike is a number and the expiry a
// millisecond count (sent as text), unlike the spot and swap record.
// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments

#include <cstdint>
#include <string>

#include "okx/common/rest_models.hpp"

namespace vx_exchanges::okx::option::rest::models {

using okx::models::Response;

struct SymbolInfoResult {
    std::string instrument_type;
    std::string instrument_id;
    std::string underlying;
    std::string instrument_family;
    std::string category;
    std::string base_currency;
    std::string quote_currency;
    std::string settle_currency;
    double contract_value = 0.0;
    double contract_multiplier = 0.0;
    std::string contract_value_currency;
    std::string option_type;
    double strike_price = 0.0;
    std::string listing_time;
    std::uint64_t expiry_time = 0;
    std::string leverage;
    double tick_size = 0.0;
    double lot_size = 0.0;
    double min_size = 0.0;
    std::string contract_type;
    std::string alias;
    std::string state;
    double max_limit_size = 0.0;
    double max_market_size = 0.0;
    std::string max_twap_size;
    std::string max_iceberg_size;
    std::string max_trigger_size;
    std::string max_stop_size;

    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

namespace detail {
// An unsigned integer that OKX sends as text only, written back as text.
struct U64FromText {
    static bool read(vx_core::json::Reader& r, std::uint64_t& out) {
        return vx_core::utils::deserializer::de_str(r, out);
    }
    static void write(vx_core::json::Writer& w, std::uint64_t value) { kit::U64Text::write(w, value); }
};
} // namespace detail

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    using S = SymbolInfoResult;
    using okx::models::detail::listed_number;
    using okx::models::detail::number;
    using okx::models::detail::maybe_own_text;
    using okx::models::detail::maybe_text;
    using okx::models::detail::text;
    return json::record(
        "SymbolInfoResult", text("instrument_type", "instType", &S::instrument_type),
        text("instrument_id", "instId", &S::instrument_id), maybe_text("underlying", "uly", &S::underlying),
        maybe_text("instrument_family", "instFamily", &S::instrument_family), maybe_own_text("category", &S::category),
        maybe_text("base_currency", "baseCcy", &S::base_currency), maybe_text("quote_currency", "quoteCcy", &S::quote_currency),
        text("settle_currency", "settleCcy", &S::settle_currency),
        listed_number("contract_value", "ctVal", &S::contract_value),
        listed_number("contract_multiplier", "ctMult", &S::contract_multiplier),
        maybe_text("contract_value_currency", "ctValCcy", &S::contract_value_currency),
        text("option_type", "optType", &S::option_type), number("strike_price", "stk", &S::strike_price),
        maybe_text("listing_time", "listTime", &S::listing_time),
        json::field("expiry_time", &S::expiry_time).alias("expTime").with<detail::U64FromText>(),
        maybe_text("leverage", "lever", &S::leverage), listed_number("tick_size", "tickSz", &S::tick_size),
        listed_number("lot_size", "lotSz", &S::lot_size), listed_number("min_size", "minSz", &S::min_size),
        maybe_text("contract_type", "ctType", &S::contract_type), maybe_own_text("alias", &S::alias),
        maybe_own_text("state", &S::state), listed_number("max_limit_size", "maxLmtSz", &S::max_limit_size),
        listed_number("max_market_size", "maxMktSz", &S::max_market_size),
        maybe_text("max_twap_size", "maxTwapSz", &S::max_twap_size),
        maybe_text("max_iceberg_size", "maxIcebergSz", &S::max_iceberg_size),
        maybe_text("max_trigger_size", "maxTriggerSz", &S::max_trigger_size),
        maybe_text("max_stop_size", "maxStopSz", &S::max_stop_size));
}

} // namespace vx_exchanges::okx::option::rest::models
