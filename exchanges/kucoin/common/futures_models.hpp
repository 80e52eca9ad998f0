#pragma once

// The records of KuCoin's futures REST replies, one shape for the
// USDT-margined (linear) and the coin-margined (inverse) contracts, and
// their unified forms. Every field reads under its snake_case name and
// KuCoin's camelCase key; records are written back with the snake_case names.
// https://www.kucoin.com/docs/rest/futures-trading/market-data/get-symbols-list
// https://www.kucoin.com/docs/rest/futures-trading/orders/get-order-list
// https://www.kucoin.com/docs/rest/funding/funding-overview/get-account-detail-futures
// https://www.kucoin.com/docs/rest/futures-trading/market-data/get-full-order-book-level-2

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kit/contracts.hpp"
#include "kucoin/common/envelope.hpp"
#include "kucoin/common/level.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kucoin::futures::models {

namespace ent = vx_core::domain::exchanges::entities;
using kucoin::models::Response;
using Level = kucoin::models::NumberLevel;

// How a market counts an order's size: linear contracts in the base asset
// (a contract is `multiplier` of it), inverse contracts as themselves.
enum class SizeRule : std::uint8_t { BaseAsset, Contracts };

// One contract of GET /api/v1/contracts/active (or /api/v1/contracts/{symbol}).
// KuCoin marks takerFixFee, makerFixFee and isQuanto deprecated and gives
// expireDate, settleDate, settlementFee, fairMethod and the funding symbols
// only for some contracts: each reads as absent (0, false) when left out.
struct SymbolInfoResult {
    std::string symbol;
    std::string root_symbol;
    std::string contact_type;
    std::uint64_t first_open_date = 0;
    std::optional<std::uint64_t> expire_date;
    std::optional<std::uint64_t> settle_date;
    std::string base_currency;
    std::string quote_currency;
    std::string settle_currency;
    double max_order_qty = 0;
    double max_price = 0;
    double lot_size = 0;
    double tick_size = 0;
    double index_price_tick_size = 0;
    double multiplier = 0;
    double initial_margin = 0;
    double maintain_margin = 0;
    double max_risk_limit = 0;
    double min_risk_limit = 0;
    double risk_step = 0;
    double maker_fee_rate = 0;
    double taker_fee_rate = 0;
    double taker_fix_fee = 0;
    double maker_fix_fee = 0;
    std::optional<double> settlement_fee;
    bool is_deleverage = false;
    bool is_quanto = false;
    bool is_inverse = false;
    std::string mark_method;
    std::optional<std::string> fair_method;
    std::optional<std::string> funding_base_symbol;
    std::optional<std::string> funding_quote_symbol;
    std::optional<std::string> funding_rate_symbol;
    std::string index_symbol;
    std::optional<std::string> settlement_symbol;
    std::string status;
    std::optional<double> funding_fee_rate;
    std::optional<double> predicted_funding_fee_rate;
    std::string open_interest;
    double turnover_of24h = 0;
    double volume_of24h = 0;
    double mark_price = 0;
    double index_price = 0;
    double last_trade_price = 0;
    std::optional<std::uint64_t> next_funding_rate_time; // milliseconds from now
    std::uint64_t max_leverage = 0;
    std::vector<std::string> source_exchanges;
    std::string premiums_symbol1m;
    std::string premiums_symbol8h;
    std::optional<std::string> funding_base_symbol1m;
    std::optional<std::string> funding_quote_symbol1m;
    double low_price = 0;
    double high_price = 0;
    double price_chg_pct = 0;
    double price_chg = 0;
};

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = SymbolInfoResult;
    // The lenient fields need their key, though their value may be null.
    const auto lenient_u64 = [](std::string_view key, std::optional<std::uint64_t> T::*member) {
        return json::field(key, member).read_with<&de::string_or_u64_opt::deserialize>();
    };
    const auto lenient_f64 = [](std::string_view key, std::optional<double> T::*member) {
        return json::field(key, member).read_with<&de::string_or_float_opt::deserialize>();
    };
    return json::record(
        "SymbolInfoResult", json::field("symbol", &T::symbol), json::field("root_symbol", &T::root_symbol).alias("rootSymbol"),
        json::field("contact_type", &T::contact_type).alias("type"),
        json::field("first_open_date", &T::first_open_date).alias("firstOpenDate"),
        lenient_u64("expire_date", &T::expire_date).alias("expireDate").or_default(),
        lenient_u64("settle_date", &T::settle_date).alias("settleDate").or_default(),
        json::field("base_currency", &T::base_currency).alias("baseCurrency"),
        json::field("quote_currency", &T::quote_currency).alias("quoteCurrency"),
        json::field("settle_currency", &T::settle_currency).alias("settleCurrency"),
        json::field("max_order_qty", &T::max_order_qty).alias("maxOrderQty"),
        json::field("max_price", &T::max_price).alias("maxPrice"), json::field("lot_size", &T::lot_size).alias("lotSize"),
        json::field("tick_size", &T::tick_size).alias("tickSize"),
        json::field("index_price_tick_size", &T::index_price_tick_size).alias("indexPriceTickSize"),
        json::field("multiplier", &T::multiplier),
        json::field("initial_margin", &T::initial_margin).alias("initialMargin"),
        json::field("maintain_margin", &T::maintain_margin).alias("maintainMargin"),
        json::field("max_risk_limit", &T::max_risk_limit).alias("maxRiskLimit"),
        json::field("min_risk_limit", &T::min_risk_limit).alias("minRiskLimit"),
        json::field("risk_step", &T::risk_step).alias("riskStep"),
        json::field("maker_fee_rate", &T::maker_fee_rate).alias("makerFeeRate"),
        json::field("taker_fee_rate", &T::taker_fee_rate).alias("takerFeeRate"),
        json::field("taker_fix_fee", &T::taker_fix_fee).alias("takerFixFee").or_default(),
        json::field("maker_fix_fee", &T::maker_fix_fee).alias("makerFixFee").or_default(),
        lenient_f64("settlement_fee", &T::settlement_fee).alias("settlementFee").or_default(),
        json::field("is_deleverage", &T::is_deleverage).alias("isDeleverage"),
        json::field("is_quanto", &T::is_quanto).alias("isQuanto").or_default(),
        json::field("is_inverse", &T::is_inverse).alias("isInverse"),
        json::field("mark_method", &T::mark_method).alias("markMethod"),
        json::field("fair_method", &T::fair_method).alias("fairMethod").or_default(),
        json::field("funding_base_symbol", &T::funding_base_symbol).alias("fundingBaseSymbol").or_default(),
        json::field("funding_quote_symbol", &T::funding_quote_symbol).alias("fundingQuoteSymbol").or_default(),
        json::field("funding_rate_symbol", &T::funding_rate_symbol).alias("fundingRateSymbol").or_default(),
        json::field("index_symbol", &T::index_symbol).alias("indexSymbol"),
        json::field("settlement_symbol", &T::settlement_symbol).alias("settlementSymbol"),
        json::field("status", &T::status),
        lenient_f64("funding_fee_rate", &T::funding_fee_rate).alias("fundingFeeRate"),
        lenient_f64("predicted_funding_fee_rate", &T::predicted_funding_fee_rate).alias("predictedFundingFeeRate"),
        json::field("open_interest", &T::open_interest).alias("openInterest"),
        json::field("turnover_of24h", &T::turnover_of24h).alias("turnoverOf24h"),
        json::field("volume_of24h", &T::volume_of24h).alias("volumeOf24h"),
        json::field("mark_price", &T::mark_price).alias("markPrice"),
        json::field("index_price", &T::index_price).alias("indexPrice"),
        json::field("last_trade_price", &T::last_trade_price).alias("lastTradePrice"),
        lenient_u64("next_funding_rate_time", &T::next_funding_rate_time).alias("nextFundingRateTime"),
        json::field("max_leverage", &T::max_leverage).alias("maxLeverage"),
        json::field("source_exchanges", &T::source_exchanges).alias("sourceExchanges"),
        json::field("premiums_symbol1m", &T::premiums_symbol1m).alias("premiumsSymbol1M"),
        json::field("premiums_symbol8h", &T::premiums_symbol8h).alias("premiumsSymbol8H"),
        json::field("funding_base_symbol1m", &T::funding_base_symbol1m).alias("fundingBaseSymbol1M"),
        json::field("funding_quote_symbol1m", &T::funding_quote_symbol1m).alias("fundingQuoteSymbol1M"),
        json::field("low_price", &T::low_price).alias("lowPrice"), json::field("high_price", &T::high_price).alias("highPrice"),
        json::field("price_chg_pct", &T::price_chg_pct).alias("priceChgPct"),
        json::field("price_chg", &T::price_chg).alias("priceChg"));
}

struct CreateOrderResult {
    std::string order_id;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    return json::record("CreateOrderResult", json::field("order_id", &CreateOrderResult::order_id).alias("orderId"));
}

struct CancelOrderResult {
    std::vector<std::string> cancelled_order_ids;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    return json::record("CancelOrderResult", json::field("cancelled_order_ids", &CancelOrderResult::cancelled_order_ids)
                                                 .alias("cancelledOrderIds"));
}

// The reply of a cancel by client order id: the id it cancelled, no
// venue order id.
struct ClientCancelResult {
    std::string client_oid;
};

constexpr auto json_record(vx_core::json::For<ClientCancelResult>) {
    namespace json = vx_core::json;
    return json::record("ClientCancelResult", json::field("clientOid", &ClientCancelResult::client_oid));
}

// One order of GET /api/v1/orders; sizes in contracts.
struct GetOrderResult {
    std::string id;
    std::string symbol;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double price = 0;
    double size = 0;
    double value = 0;
    double deal_value = 0;
    std::uint32_t deal_size = 0;
    std::string stp;
    std::string stop;
    std::string stop_price_type;
    bool stop_triggered = false;
    std::optional<std::string> stop_price;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    bool post_only = false;
    bool hidden = false;
    bool iceberg = false;
    std::string leverage;
    bool force_hold = false;
    bool close_order = false;
    std::optional<double> visible_size; // KuCoin writes 0, older replies null
    std::optional<std::string> client_order_id;
    std::optional<std::string> remark;
    std::optional<std::string> tags;
    bool is_active = false;
    bool cancel_exist = false;
    std::optional<std::uint64_t> created_at;
    std::optional<std::uint64_t> updated_at;
    std::optional<std::uint64_t> end_at;
    std::uint64_t order_time = 0;
    std::string settle_currency;
    std::string status;
    std::string filled_value;
    std::uint32_t filled_size = 0;
    bool reduce_only = false;
    std::optional<double> avg_deal_price; // the fills' average; "0" before the first
};

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = GetOrderResult;
    const auto lenient = [](std::string_view key, double T::*member) {
        return json::field(key, member).read_with<&de::string_or_float::deserialize>();
    };
    return json::record(
        "GetOrderResult", json::field("id", &T::id), json::field("symbol", &T::symbol),
        json::field("order_type", &T::order_type).alias("type"), json::field("side", &T::side), lenient("price", &T::price),
        json::field("size", &T::size), lenient("value", &T::value), lenient("deal_value", &T::deal_value).alias("dealValue"),
        json::field("deal_size", &T::deal_size).alias("dealSize"), json::field("stp", &T::stp),
        json::field("stop", &T::stop), json::field("stop_price_type", &T::stop_price_type).alias("stopPriceType"),
        json::field("stop_triggered", &T::stop_triggered).alias("stopTriggered"),
        json::field("stop_price", &T::stop_price).alias("stopPrice"),
        json::field("time_in_force", &T::time_in_force).alias("timeInForce"),
        json::field("post_only", &T::post_only).alias("postOnly"), json::field("hidden", &T::hidden),
        json::field("iceberg", &T::iceberg), json::field("leverage", &T::leverage),
        json::field("force_hold", &T::force_hold).alias("forceHold"),
        json::field("close_order", &T::close_order).alias("closeOrder"),
        json::field("visible_size", &T::visible_size)
            .alias("visibleSize")
            .read_with<&de::string_or_float_opt::deserialize>()
            .or_default(),
        json::field("client_order_id", &T::client_order_id).alias("clientOid"), json::field("remark", &T::remark),
        json::field("tags", &T::tags), json::field("is_active", &T::is_active).alias("isActive"),
        json::field("cancel_exist", &T::cancel_exist).alias("cancelExist"),
        json::field("created_at", &T::created_at).alias("createdAt"),
        json::field("updated_at", &T::updated_at).alias("updatedAt"), json::field("end_at", &T::end_at).alias("endAt"),
        json::field("order_time", &T::order_time).alias("orderTime"),
        json::field("settle_currency", &T::settle_currency).alias("settleCurrency"), json::field("status", &T::status),
        json::field("filled_value", &T::filled_value).alias("filledValue"),
        json::field("filled_size", &T::filled_size).alias("filledSize"),
        json::field("reduce_only", &T::reduce_only).alias("reduceOnly"),
        json::field("avg_deal_price", &T::avg_deal_price)
            .alias("avgDealPrice")
            .read_with<&de::string_or_float_opt::deserialize>()
            .write_with<&de::string_or_float_opt::serialize>()
            .or_default());
}

using GetOrderResultData = kucoin::models::OrderPage<GetOrderResult>;

// The account overview in one settlement currency.
struct GetBalanceResult {
    double account_equity = 0;
    std::string currency;
    double unrealised_pnl = 0;
    double margin_balance = 0;
    double position_margin = 0;
    double order_margin = 0;
    double frozen_funds = 0;
    double available_balance = 0;
};

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    using T = GetBalanceResult;
    return json::record("GetBalanceResult", json::field("account_equity", &T::account_equity).alias("accountEquity"),
                        json::field("currency", &T::currency),
                        json::field("unrealised_pnl", &T::unrealised_pnl).alias("unrealisedPNL"),
                        json::field("margin_balance", &T::margin_balance).alias("marginBalance"),
                        json::field("position_margin", &T::position_margin).alias("positionMargin"),
                        json::field("order_margin", &T::order_margin).alias("orderMargin"),
                        json::field("frozen_funds", &T::frozen_funds).alias("frozenFunds"),
                        json::field("available_balance", &T::available_balance).alias("availableBalance"));
}

// The data of GET /api/v1/level2/snapshot; the venue's own time is not read.
struct OrderBookSnapshot {
    std::uint64_t sequence = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr auto json_record(vx_core::json::For<OrderBookSnapshot>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = OrderBookSnapshot;
    return json::record("OrderBookSnapshot",
                        json::field("sequence", &T::sequence).read_with<&de::string_or_u64::deserialize>(),
                        json::field("bids", &T::bids), json::field("asks", &T::asks));
}

// The funding state of one contract, common to both futures markets.
struct FundingRate {
    ent::CurrencyPair symbol;
    double funding_rate = 0;
    vx_core::utils::time::UtcDateTime next_funding_time{};
    double mark_price = 0;
    double index_price = 0;
    ent::Exchange exchange = ent::Exchange::KucoinLinear;
};

// --- unified forms -----------------------------------------------------------

// KuCoin's futures name Bitcoin XBT (contracts, settlement currencies, the
// account overview), the engine BTC: a coin as the engine names it, and as
// KuCoin's futures do.
std::string unified_coin(std::string coin);
std::string venue_coin(std::string coin);

// A USDT-margined contract's lot (`multiplier` of the base asset) and the
// step of an order's count of lots (`lotSize`).
kit::ContractSize lots_of(const SymbolInfoResult& contract);

// XBT is BTC. Linear: minimum quantity `multiplier` x `lot_size` and maximum
// `maxOrderQty` lots in the base asset; inverse: `lot_size` to `maxOrderQty`
// contracts, the multiplier's size as the quanto multiplier.
ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& contract, ent::Exchange exchange, SizeRule rule);

// A contract's funding: the countdown added to `now_seconds` and brought to
// the nearest hour (half-way goes up). "Could not get funding time from the
// rest client" (logged at error under `log_target`) when KuCoin gives no
// rate or no countdown.
std::expected<FundingRate, vx_core::utils::Error> funding_rate_of(const SymbolInfoResult& contract,
                                                                  const ent::CurrencyPair& pair, ent::Exchange exchange,
                                                                  std::uint64_t now_seconds, std::string_view log_target);

// A rate that is not finite fails; a mark or index price that is not finite is absent.
std::expected<ent::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(const FundingRate& rate);

} // namespace vx_exchanges::kucoin::futures::models
