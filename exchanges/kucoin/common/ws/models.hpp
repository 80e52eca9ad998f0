#pragma once

// The messages of KuCoin's streams, read from the text of one frame, and
// their conversions into the unified records.
//  - public: the envelope {"topic", "subject", "data"} around an order book
//    ("/spotMarket/level2Depth50:BTC-USDT", "/contractMarket/level2Depth5:
//    XBTUSDTM"), a trade ("/market/match:", "/contractMarket/execution:") or
//    a candle ("/market/candles:BTC-USDT_1hour");
//  - private: the envelope adds "type" and "channelType" (and "userId" on
//    the futures host) around an order change, a balance change or a
//    position change.
// https://www.kucoin.com/docs/websocket/spot-trading/public-channels/level2-50-best-ask-bid-orders
// https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change
// https://www.kucoin.com/docs/websocket/futures-trading/private-channels/position-change-events

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/contracts.hpp"
#include "kucoin/common/level.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/enum.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kucoin::ws::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
template <typename T>
using Converted = std::expected<T, vx_core::utils::Error>;

// --- public ------------------------------------------------------------------

template <typename T>
struct Response {
    std::string topic;
    std::string subject;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("topic", &R::topic), json::field("subject", &R::subject),
                        json::field("data", &R::data));
}

template <typename L>
struct OrderBookOf {
    std::vector<L> asks;
    std::vector<L> bids;
};

// Spot and spot margin: levels of two texts.
struct SpotOrderBook : OrderBookOf<kucoin::models::TextLevel> {
    std::uint64_t timestamp = 0;
};

// Linear and inverse futures: KuCoin's pushes write the price as text and
// the size as a number; either form of each is read.
template <typename L>
struct FuturesOrderBook : OrderBookOf<L> {
    std::uint64_t ts = 0;
    std::uint64_t sequence = 0;
    std::uint64_t timestamp = 0; // milliseconds
};
using LinearOrderBook = FuturesOrderBook<kucoin::models::FuturesLevel>;
using InverseOrderBook = FuturesOrderBook<kucoin::models::FuturesLevel>;

constexpr auto json_record(vx_core::json::For<SpotOrderBook>) {
    namespace json = vx_core::json;
    using B = SpotOrderBook;
    return json::record("OrderBook", json::field("asks", &B::asks), json::field("bids", &B::bids),
                        json::field("timestamp", &B::timestamp));
}

template <typename L>
constexpr auto json_record(vx_core::json::For<FuturesOrderBook<L>>) {
    namespace json = vx_core::json;
    using B = FuturesOrderBook<L>;
    return json::record("OrderBook", json::field("asks", &B::asks), json::field("bids", &B::bids),
                        json::field("ts", &B::ts), json::field("sequence", &B::sequence),
                        json::field("timestamp", &B::timestamp));
}

struct SpotTrade {
    std::uint64_t sequence = 0;
    std::string symbol;
    std::string type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double price = 0.0;
    double size = 0.0;
    std::string trade_id;
    std::string taker_order_id;
    std::string maker_order_id;
    std::uint64_t time = 0; // nanoseconds
};

constexpr auto json_record(vx_core::json::For<SpotTrade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = SpotTrade;
    return json::record("Trade", json::field("sequence", &T::sequence).read_with<&de::de_str<std::uint64_t>>(),
                        json::field("symbol", &T::symbol), json::field("type", &T::type), json::field("side", &T::side),
                        json::field("price", &T::price).read_with<&de::de_str<double>>(),
                        json::field("size", &T::size).read_with<&de::de_str<double>>(),
                        json::field("tradeId", &T::trade_id), json::field("takerOrderId", &T::taker_order_id),
                        json::field("makerOrderId", &T::maker_order_id),
                        json::field("time", &T::time).read_with<&de::de_str<std::uint64_t>>());
}

// A match of "/contractMarket/execution:": KuCoin's pushes carry the size
// (contracts) as a number, the price as text and the time as "ts"
// (nanoseconds); older pushes named the size "matchSize" and the time
// "time", and gave the price as a number. Either form is read; the user
// ids are not always sent.
struct FuturesTrade {
    std::optional<std::uint64_t> sequence;
    std::string symbol;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::optional<std::string> maker_user_id;
    std::optional<std::uint64_t> time; // nanoseconds
    std::optional<std::uint64_t> ts;   // nanoseconds
    std::optional<double> match_size;
    std::optional<double> size;
    double price = 0.0;
    std::string taker_order_id;
    std::optional<std::string> taker_user_id;
    std::string maker_order_id;
    std::string trade_id;
};

constexpr auto json_record(vx_core::json::For<FuturesTrade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = FuturesTrade;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    constexpr auto whole = &de::string_or_u64_opt::deserialize;
    return json::record("Trade", json::field("sequence", &T::sequence).read_with<whole>().or_default(),
                        json::field("symbol", &T::symbol), json::field("side", &T::side),
                        json::field("makerUserId", &T::maker_user_id).or_default(),
                        json::field("time", &T::time).read_with<whole>().or_default(),
                        json::field("ts", &T::ts).read_with<whole>().or_default(),
                        json::field("matchSize", &T::match_size).read_with<lenient>().or_default(),
                        json::field("size", &T::size).read_with<lenient>().or_default(),
                        json::field("price", &T::price).read_with<&de::string_or_float::deserialize>(),
                        json::field("takerOrderId", &T::taker_order_id),
                        json::field("takerUserId", &T::taker_user_id).or_default(),
                        json::field("makerOrderId", &T::maker_order_id), json::field("tradeId", &T::trade_id));
}

// Seven texts: start (seconds), open, close, high, low, volume, turnover.
struct Candle {
    std::uint64_t start = 0;
    double open = 0.0;
    double close = 0.0;
    double high = 0.0;
    double low = 0.0;
    double volume = 0.0;
    double turnover = 0.0;
};

struct CandleData {
    std::string symbol;
    Candle candles;
    std::uint64_t time = 0;
};

constexpr auto json_record(vx_core::json::For<CandleData>) {
    namespace json = vx_core::json;
    return json::record("CandleData", json::field("symbol", &CandleData::symbol),
                        json::field("candles", &CandleData::candles), json::field("time", &CandleData::time));
}

// The interval of a candle topic: the text after its first "_".
// "Invalid klines topic", "8hour candle interval not supported yet",
// "Invalid kline topic: {}".
Converted<ent::market::Interval> derive_candle_interval(std::string_view topic);

// The venue symbol a topic names: the text after its last ":".
std::string_view topic_symbol(std::string_view topic) noexcept;

// Spot books (KuCoin's best-N depth topics push the whole top of the book),
// stamped with the local time. "{symbol} not found in symbol info".
Converted<ent::market::UnifiedOrderBook> into_unified(const SpotOrderBook& book, std::string_view symbol,
                                                      const SymbolInfoMap& symbols, ent::Exchange exchange);
// Futures books, stamped with the book's own time.
template <typename L>
Converted<ent::market::UnifiedOrderBook> into_unified(const FuturesOrderBook<L>& book, std::string_view symbol,
                                                      const SymbolInfoMap& symbols, ent::Exchange exchange);
// "cannot find symbol info for symbol: {}".
Converted<ent::market::UnifiedPublicTrade> into_unified(const SpotTrade& trade, const SymbolInfoMap& symbols,
                                                        ent::Exchange exchange);
Converted<ent::market::UnifiedPublicTrade> into_unified(const FuturesTrade& trade, const SymbolInfoMap& symbols,
                                                        ent::Exchange exchange);
// The candle of a message on `topic` (which names the interval); it is
// still running.
Converted<ent::market::UnifiedCandle> into_unified(const Candle& candle, std::string_view symbol,
                                                   const SymbolInfoMap& symbols, std::string_view topic,
                                                   ent::Exchange exchange);

// --- private -----------------------------------------------------------------

template <typename T>
struct SpotPrivateResponse {
    std::string resp_type;
    std::string topic;
    std::string subject;
    std::string channel_type;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<SpotPrivateResponse<T>>) {
    namespace json = vx_core::json;
    using R = SpotPrivateResponse<T>;
    return json::record("Response", json::field("type", &R::resp_type), json::field("topic", &R::topic),
                        json::field("subject", &R::subject), json::field("channelType", &R::channel_type),
                        json::field("data", &R::data));
}

// KuCoin's older pages show these pushes without "userId", which its newer
// pages mark deprecated: it is read when sent.
template <typename T>
struct FuturesPrivateResponse {
    std::string resp_type;
    std::string topic;
    std::string subject;
    std::string channel_type;
    std::optional<std::string> user_id;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<FuturesPrivateResponse<T>>) {
    namespace json = vx_core::json;
    using R = FuturesPrivateResponse<T>;
    return json::record("Response", json::field("type", &R::resp_type), json::field("topic", &R::topic),
                        json::field("subject", &R::subject), json::field("channelType", &R::channel_type),
                        json::field("userId", &R::user_id), json::field("data", &R::data));
}

// An order change's "type" and "status", as the spot host (spot and spot
// margin) and the linear futures spell them. KuCoin writes "canceled".
enum class OrderMsgType : std::uint8_t { Open, Match, Filled, Cancelled, Update, Received };
enum class OrderStatusType : std::uint8_t { Open, Match, New, Done };
enum class SpotMsgType : std::uint8_t { Open, Match, Filled, Cancelled, Update, Received };
enum class LinearMsgType : std::uint8_t { Open, Match, Filled, Cancelled, Update };
enum class SpotStatusType : std::uint8_t { Open, Match, New, Done };
enum class LinearStatusType : std::uint8_t { Open, Match, Done };

constexpr auto json_enum(vx_core::json::For<SpotMsgType>) {
    namespace json = vx_core::json;
    using T = SpotMsgType;
    return json::enum_names(json::named(T::Open, "OPEN", "Open", "open"), json::named(T::Match, "MATCH", "Match", "match"),
                            json::named(T::Filled, "FILLED", "Filled", "filled"),
                            json::named(T::Cancelled, "CANCELED", "canceled", "Cancelled"),
                            json::named(T::Update, "UPDATE", "Update", "update"),
                            json::named(T::Received, "RECEIVED", "Received", "received"));
}
constexpr auto json_enum(vx_core::json::For<LinearMsgType>) {
    namespace json = vx_core::json;
    using T = LinearMsgType;
    return json::enum_names(json::named(T::Open, "OPEN", "Open", "open"), json::named(T::Match, "MATCH", "Match", "match"),
                            json::named(T::Filled, "FILLED", "Filled", "filled"),
                            json::named(T::Cancelled, "CANCELED", "canceled", "Cancelled"),
                            json::named(T::Update, "UPDATE", "Update", "update"));
}
constexpr auto json_enum(vx_core::json::For<SpotStatusType>) {
    namespace json = vx_core::json;
    using T = SpotStatusType;
    return json::enum_names(json::named(T::Open, "OPEN", "Open", "open"), json::named(T::Match, "MATCH", "Match", "match"),
                            json::named(T::New, "NEW", "New", "new"), json::named(T::Done, "DONE", "Done", "done"));
}
constexpr auto json_enum(vx_core::json::For<LinearStatusType>) {
    namespace json = vx_core::json;
    using T = LinearStatusType;
    return json::enum_names(json::named(T::Open, "OPEN", "Open", "open"), json::named(T::Match, "MATCH", "Match", "match"),
                            json::named(T::Done, "DONE", "Done", "done"));
}

struct SpotOrder {
    std::string symbol;
    ent::order::OrderType order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string order_id;
    std::uint64_t order_time = 0; // milliseconds (nanoseconds on some V2 pushes)
    std::optional<double> size;
    std::optional<double> filled_size;
    std::optional<double> price;
    std::optional<double> funds;
    std::optional<double> match_price;
    std::optional<double> match_size;
    std::optional<double> remain_funds;
    std::optional<std::string> client_order_id;
    std::optional<double> remain_size;
    SpotMsgType order_msg_type = SpotMsgType::Open;
    std::optional<double> origin_size;
    std::optional<double> origin_fund;
    SpotStatusType order_status = SpotStatusType::Open;
    std::uint64_t timestamp = 0; // nanoseconds
};

// An order change of "/contractMarket/tradeOrders", one record for both
// margins: KuCoin pushes USDT- and coin-margined orders alike, sizes in lots.
struct FuturesOrder {
    std::string order_id;
    std::string symbol;
    LinearMsgType order_msg_type = LinearMsgType::Open;
    LinearStatusType order_status = LinearStatusType::Open;
    std::optional<std::string> order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::optional<double> price;
    std::optional<double> match_price;
    std::optional<double> match_size;
    double size = 0.0;
    double remain_size = 0.0;
    double filled_size = 0.0;
    std::string canceled_size;
    std::optional<std::string> client_order_id;
    std::uint64_t order_time = 0; // nanoseconds
    std::optional<std::string> liquidity;
    std::uint64_t timestamp = 0; // nanoseconds
};

struct WalletInfo {
    std::string currency;
    std::optional<double> total;
    std::optional<double> available;
    std::optional<double> available_change;
    std::optional<double> hold;
    std::optional<double> hold_change;
    std::string relation_event;
    std::string relation_event_id;
    std::uint64_t timestamp = 0; // milliseconds
};

// A position change of "/contract/positionAll" (the mark-price and funding
// settlement pushes of that topic lack its fields and are not read as one).
// KuCoin sends the fields it marks "only applicable to isolated margin"
// (autoDeposit, riskLimit, realLeverage, posCross, posComm, posLoss,
// maintMargin) and a few others not for cross-margin positions: they read
// as 0 when absent, the leverage from "leverage" or else "realLeverage".
struct PositionData {
    std::string symbol;
    bool auto_deposit = false;
    double maint_margin_req = 0.0;
    double risk_limit = 0.0;
    std::optional<double> real_leverage;
    bool cross_mode = false;
    double delev_percentage = 0.0;
    std::uint64_t opening_timestamp = 0;
    std::uint64_t current_timestamp = 0;
    double current_qty = 0.0;
    double current_cost = 0.0;
    double current_comm = 0.0;
    double unrealised_cost = 0.0;
    double realised_gross_cost = 0.0;
    double realised_cost = 0.0;
    bool is_open = false;
    double mark_price = 0.0;
    double mark_value = 0.0;
    double pos_cost = 0.0;
    double pos_cross = 0.0;
    double pos_init = 0.0;
    double pos_comm = 0.0;
    double pos_loss = 0.0;
    double pos_margin = 0.0;
    double pos_maint = 0.0;
    double maint_margin = 0.0;
    double realised_gross_pnl = 0.0;
    double realised_pnl = 0.0;
    double unrealised_pnl = 0.0;
    double unrealised_pnl_pcnt = 0.0;
    double unrealised_roe_pcnt = 0.0;
    double avg_entry_price = 0.0;
    double liquidation_price = 0.0;
    double bankrupt_price = 0.0;
    std::string settle_currency;
    std::string change_reason;
    std::optional<double> maintain_margin;
    std::optional<double> leverage;
};

// What one lot of a futures contract holds as the market counts quantities:
// a USDT-margined lot is `multiplier` of the base asset (XBTUSDTM: 0.001
// BTC, so 5 lots are 0.005); a coin-margined market counts contracts.
kit::ContractSize lot_size_of(const ent::market::UnifiedSymbolInfo& contract, ent::Exchange exchange);

// A futures size in lots as the market counts quantities. Every reader of a
// futures size (order pushes, position pushes, REST orders and positions)
// goes through it.
double quantity_of_lots(double lots, const ent::market::UnifiedSymbolInfo& contract, ent::Exchange exchange);

// "Cannot find symbol info for {} in exchange {}" (the exchange's snake-case name).
Converted<ent::market::UnifiedOrderUpdate> into_unified(const SpotOrder& order, ent::Exchange exchange,
                                                        const SymbolInfoMap& symbols);
Converted<ent::market::UnifiedOrderUpdate> into_unified(const FuturesOrder& order, ent::Exchange exchange,
                                                        const SymbolInfoMap& symbols);
std::vector<ent::balance::UnifiedBalance> into_unified(const WalletInfo& wallet, ent::Exchange exchange);
// Whether a balance push is of the trade account, the one the REST balance
// reads (GET /api/v1/accounts?type=trade): "/account/balance" pushes the
// changes of every account, its relationEvent naming it before the dot
// ("trade.hold", "trade_hf.setted"; "main.deposit", "margin.hold",
// "isolated_BTC-USDT.transfer", "other" are of other accounts).
bool of_trade_account(const WalletInfo& wallet) noexcept;
// "Symbol {} not found".
Converted<ent::position::UnifiedPosition> into_unified(const PositionData& position, ent::Exchange exchange,
                                                       const SymbolInfoMap& symbols);

// The diagnostic texts of the log lines.
std::string debug_string(const SpotOrder& order);
std::string debug_string(const FuturesOrder& order);
std::string debug_string(const WalletInfo& wallet);
std::string debug_string(const PositionData& position);

} // namespace vx_exchanges::kucoin::ws::models

template <>
struct vx_core::json::Codec<vx_exchanges::kucoin::ws::models::Candle> {
    static bool read(Reader& r, vx_exchanges::kucoin::ws::models::Candle& out);
};

namespace vx_exchanges::kucoin::ws::models {

constexpr auto json_record(vx_core::json::For<SpotOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using O = SpotOrder;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    return json::record(
        "Order", json::field("symbol", &O::symbol), json::field("orderType", &O::order_type),
        json::field("side", &O::side), json::field("orderId", &O::order_id), json::field("orderTime", &O::order_time),
        json::field("size", &O::size).read_with<lenient>().or_default(),
        json::field("filledSize", &O::filled_size).read_with<lenient>().or_default(),
        json::field("price", &O::price).read_with<lenient>().or_default(),
        json::field("funds", &O::funds).read_with<lenient>().or_default(),
        json::field("matchPrice", &O::match_price).read_with<lenient>().or_default(),
        json::field("matchSize", &O::match_size).read_with<lenient>().or_default(),
        json::field("remainFunds", &O::remain_funds).read_with<lenient>().or_default(),
        json::field("clientOid", &O::client_order_id),
        json::field("remainSize", &O::remain_size).read_with<lenient>().or_default(),
        json::field("type", &O::order_msg_type),
        json::field("originSize", &O::origin_size).read_with<lenient>().or_default(),
        json::field("originFunds", &O::origin_fund).read_with<lenient>().or_default(),
        json::field("status", &O::order_status), json::field("ts", &O::timestamp));
}

constexpr auto json_record(vx_core::json::For<FuturesOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using O = FuturesOrder;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    constexpr auto text = &de::de_str<double>;
    return json::record(
        "Order", json::field("orderId", &O::order_id), json::field("symbol", &O::symbol),
        json::field("type", &O::order_msg_type), json::field("status", &O::order_status),
        json::field("orderType", &O::order_type), json::field("side", &O::side),
        json::field("price", &O::price).read_with<lenient>().or_default(),
        json::field("matchPrice", &O::match_price).read_with<lenient>().or_default(),
        json::field("matchSize", &O::match_size).read_with<lenient>().or_default(),
        json::field("size", &O::size).read_with<text>(), json::field("remainSize", &O::remain_size).read_with<text>(),
        json::field("filledSize", &O::filled_size).read_with<text>(), json::field("canceledSize", &O::canceled_size),
        json::field("clientOid", &O::client_order_id), json::field("orderTime", &O::order_time),
        json::field("liquidity", &O::liquidity), json::field("ts", &O::timestamp));
}

constexpr auto json_record(vx_core::json::For<WalletInfo>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using W = WalletInfo;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    return json::record("WalletInfo", json::field("currency", &W::currency),
                        json::field("total", &W::total).read_with<lenient>().or_default(),
                        json::field("available", &W::available).read_with<lenient>().or_default(),
                        json::field("availableChange", &W::available_change).read_with<lenient>().or_default(),
                        json::field("hold", &W::hold).read_with<lenient>().or_default(),
                        json::field("holdChange", &W::hold_change).read_with<lenient>().or_default(),
                        json::field("relationEvent", &W::relation_event).or_default(),
                        json::field("relationEventId", &W::relation_event_id).or_default(),
                        json::field("time", &W::timestamp).read_with<&de::string_or_u64::deserialize>());
}

constexpr auto json_record(vx_core::json::For<PositionData>) {
    namespace json = vx_core::json;
    using P = PositionData;
    return json::record(
        "PositionData", json::field("symbol", &P::symbol), json::field("auto_deposit", &P::auto_deposit).alias("autoDeposit").or_default(),
        json::field("maint_margin_req", &P::maint_margin_req).alias("maintMarginReq").or_default(),
        json::field("risk_limit", &P::risk_limit).alias("riskLimit").or_default(),
        json::field("real_leverage", &P::real_leverage).alias("realLeverage").or_default(),
        json::field("cross_mode", &P::cross_mode).alias("crossMode"),
        json::field("delev_percentage", &P::delev_percentage).alias("delevPercentage"),
        json::field("opening_timestamp", &P::opening_timestamp).alias("openingTimestamp"),
        json::field("current_timestamp", &P::current_timestamp).alias("currentTimestamp"),
        json::field("current_qty", &P::current_qty).alias("currentQty"),
        json::field("current_cost", &P::current_cost).alias("currentCost"),
        json::field("current_comm", &P::current_comm).alias("currentComm"),
        json::field("unrealised_cost", &P::unrealised_cost).alias("unrealisedCost"),
        json::field("realised_gross_cost", &P::realised_gross_cost).alias("realisedGrossCost"),
        json::field("realised_cost", &P::realised_cost).alias("realisedCost"),
        json::field("is_open", &P::is_open).alias("isOpen"), json::field("mark_price", &P::mark_price).alias("markPrice"),
        json::field("mark_value", &P::mark_value).alias("markValue"),
        json::field("pos_cost", &P::pos_cost).alias("posCost"), json::field("pos_cross", &P::pos_cross).alias("posCross").or_default(),
        json::field("pos_init", &P::pos_init).alias("posInit"), json::field("pos_comm", &P::pos_comm).alias("posComm").or_default(),
        json::field("pos_loss", &P::pos_loss).alias("posLoss").or_default(),
        json::field("pos_margin", &P::pos_margin).alias("posMargin"),
        json::field("pos_maint", &P::pos_maint).alias("posMaint").or_default(),
        json::field("maint_margin", &P::maint_margin).alias("maintMargin").or_default(),
        json::field("realised_gross_pnl", &P::realised_gross_pnl).alias("realisedGrossPnl"),
        json::field("realised_pnl", &P::realised_pnl).alias("realisedPnl"),
        json::field("unrealised_pnl", &P::unrealised_pnl).alias("unrealisedPnl"),
        json::field("unrealised_pnl_pcnt", &P::unrealised_pnl_pcnt).alias("unrealisedPnlPcnt"),
        json::field("unrealised_roe_pcnt", &P::unrealised_roe_pcnt).alias("unrealisedRoePcnt"),
        json::field("avg_entry_price", &P::avg_entry_price).alias("avgEntryPrice"),
        json::field("liquidation_price", &P::liquidation_price).alias("liquidationPrice"),
        json::field("bankrupt_price", &P::bankrupt_price).alias("bankruptPrice"),
        json::field("settle_currency", &P::settle_currency).alias("settleCurrency"),
        json::field("change_reason", &P::change_reason).alias("changeReason").or_default(),
        json::field("maintain_margin", &P::maintain_margin).alias("maintainMargin"),
        json::field("leverage", &P::leverage).or_default());
}

} // namespace vx_exchanges::kucoin::ws::models
