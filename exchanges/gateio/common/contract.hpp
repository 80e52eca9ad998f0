#pragma once

// One Gate.io perpetual contract, as GET /futures/{settle}/contracts lists it
// for the USDT- and the BTC-settled markets alike (the same forty fields,
// all required but the four Gate.io marks deprecated), and its unified form.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-futures-contracts

#include <cstdint>
#include <expected>
#include <string>

#include "kit/contracts.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::models {

struct ContractRecord {
    std::string name;
    std::string contract_type; // "type": direct or inverse
    double quanto_multiplier = 0;
    std::string ref_discount_rate;
    std::string maintenance_rate;
    std::string mark_type;
    double last_price = 0;
    double mark_price = 0;
    double index_price = 0;
    std::string funding_rate_indicative;
    std::string mark_price_round;
    std::uint64_t funding_offset = 0;
    bool in_delisting = false;
    std::string risk_limit_base;
    std::string interest_rate;
    double order_price_round = 0;
    double order_size_min = 0; // contracts; a fraction on a contract with enable_decimal
    double order_price_deviate = 0;
    std::string ref_rebate_rate;
    std::uint64_t funding_interval = 0;
    std::string risk_limit_step;
    std::uint64_t leverage_min = 0;
    std::uint64_t leverage_max = 0;
    std::string risk_limit_max;
    std::string maker_fee_rate;
    std::string taker_fee_rate;
    double funding_rate = 0;
    double order_size_max = 0;
    std::uint64_t funding_next_apply = 0;
    std::uint64_t short_users = 0;
    double config_change_time = 0; // seconds, possibly with a fraction
    double trade_size = 0;
    double position_size = 0;
    std::uint64_t long_users = 0;
    std::string funding_impact_value;
    std::uint64_t orders_limit = 0;
    std::uint64_t trade_id = 0;
    std::uint64_t orderbook_id = 0;
    bool enable_bonus = false;
    bool enable_credit = false;
    // Whether the contract trades fractions of a contract (Gate.io,
    // 2026-02-02); absent from older lists.
    bool enable_decimal = false;
};

constexpr auto json_record(vx_core::json::For<ContractRecord>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    // Gate.io lists sizes and volumes as numbers or as text ("1"), and as
    // decimals on contracts that trade fractions of a contract: all are read.
    constexpr auto number = &de::string_or_float::deserialize;
    using T = ContractRecord;
    return json::record(
        "SymbolInfoResult", json::field("name", &T::name), 
        // "type" (direct, inverse); Gate.io's newer "contract_type" is another
        // field (indices, stocks, ...) and is passed over.
        json::field("type", &T::contract_type),
        kit::text_number("quanto_multiplier", &T::quanto_multiplier),
        json::field("ref_discount_rate", &T::ref_discount_rate), json::field("maintenance_rate", &T::maintenance_rate),
        // mark_type and the risk_limit_ trio are deprecated (Gate.io points
        // to /futures/{settle}/risk_limit_tiers): absent is "".
        json::field("mark_type", &T::mark_type).or_default(), kit::text_number("last_price", &T::last_price),
        kit::text_number("mark_price", &T::mark_price), kit::text_number("index_price", &T::index_price),
        json::field("funding_rate_indicative", &T::funding_rate_indicative),
        json::field("mark_price_round", &T::mark_price_round), json::field("funding_offset", &T::funding_offset),
        json::field("in_delisting", &T::in_delisting), json::field("risk_limit_base", &T::risk_limit_base).or_default(),
        json::field("interest_rate", &T::interest_rate), kit::text_number("order_price_round", &T::order_price_round),
        json::field("order_size_min", &T::order_size_min).read_with<number>(),
        kit::text_number("order_price_deviate", &T::order_price_deviate),
        json::field("ref_rebate_rate", &T::ref_rebate_rate), json::field("funding_interval", &T::funding_interval),
        json::field("risk_limit_step", &T::risk_limit_step).or_default(),
        kit::text_u64("leverage_min", &T::leverage_min),
        kit::text_u64("leverage_max", &T::leverage_max), json::field("risk_limit_max", &T::risk_limit_max).or_default(),
        json::field("maker_fee_rate", &T::maker_fee_rate), json::field("taker_fee_rate", &T::taker_fee_rate),
        kit::text_number("funding_rate", &T::funding_rate), json::field("order_size_max", &T::order_size_max).read_with<number>(),
        json::field("funding_next_apply", &T::funding_next_apply), json::field("short_users", &T::short_users),
        json::field("config_change_time", &T::config_change_time).read_with<&de::string_or_float::deserialize>(),
        json::field("trade_size", &T::trade_size).read_with<number>(),
        json::field("position_size", &T::position_size).read_with<number>(), json::field("long_users", &T::long_users),
        json::field("funding_impact_value", &T::funding_impact_value), json::field("orders_limit", &T::orders_limit),
        json::field("trade_id", &T::trade_id), json::field("orderbook_id", &T::orderbook_id),
        json::field("enable_bonus", &T::enable_bonus), json::field("enable_credit", &T::enable_credit),
        json::field("enable_decimal", &T::enable_decimal).or_default());
}

// The contracts an order size moves by: the minimum order size on a contract
// that trades fractions of a contract (enable_decimal), else one whole
// contract.
double size_step(const ContractRecord& contract);

// How a settlement currency states its contracts.
enum class Settlement : std::uint8_t {
    // USDT: quantities are base currency, contracts x multiplier.
    Quanto,
    // BTC: quantities are contracts; a multiplier of 0 or less stands for 1
    // (Gate.io: an inverse contract's multiplier is 0, "1 contract is always 1 USD").
    Contracts,
};

// What one contract is worth in the market's quantities and the step of an
// order's size: the one conversion of every size the market sends or reads.
kit::ContractSize contract_size(const ContractRecord& contract, Settlement settlement);

// A position's value in its settlement currency where Gate.io states none
// (its pushes), at `price`: the base quantity times the price on USDT-settled
// contracts; on BTC-settled ones, whose quantity is contracts of one USD,
// the USD over the price in BTC (0 without a price).
double settlement_value(Settlement settlement, double quantity, double price);

// The pair is the name's first two "_"-separated parts ("unable to find
// quote in symbol" without one); a BTC contract ticks in 0.5 whatever its
// order_price_round says; the quantity precision is that of one size step
// (multiplier x size_step).
std::expected<vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo, vx_core::utils::Error> into_unified(
    const ContractRecord& contract, vx_core::domain::exchanges::entities::Exchange exchange, Settlement settlement);

} // namespace vx_exchanges::gateio::models
