#pragma once

// The values behind the classes of `zorvane.models`: one plain struct per
// record class and one enum per enum class, with the Python names. They hold
// no Python object, so the engine builds them on any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace boost::json {
class value;
}

namespace vx_core::domain::exchanges {
namespace entities::market {
struct UnifiedCandle;
struct UnifiedPublicTrade;
struct UnifiedLocalOrderBookUpdate;
struct UnifiedOrderUpdate;
} // namespace entities::market
namespace entities::order {
template <typename T>
struct UnifiedOrder;
}
namespace entities::position {
struct UnifiedPosition;
}
namespace entities::balance {
struct UnifiedBalance;
}
namespace rest_caller {
struct OrderResponse;
}
} // namespace vx_core::domain::exchanges

namespace zorvane::statistics {
template <typename T>
struct ValueWithTime;
struct MaxDrawdown;
struct SharpeRatioData;
struct SharpeRatio;
struct MonteCarloData;
struct MonteCarlo;
struct Performance;
} // namespace zorvane::statistics

namespace zorvane::trader::trade {
struct OpenedTrade;
struct ClosedTrade;
struct PositionData;
struct Position;
} // namespace zorvane::trader::trade

namespace zorvane::models {

// A domain value that no Python value stands for (an exchange-market pair the
// Python Exchange does not name, the Tick interval, ...) fails the
// conversion of its record with a text naming it.
template <typename T>
using Converted = std::expected<T, std::string>;

// A UTC instant as Python's datetime reaches it (years 1 to 9999), wider than
// the engine's nanosecond count. `nanos` is below 1e9 except in a leap second,
// where it runs on to 2e9 (Python shows it with fold=1).
struct Timestamp {
    std::int64_t secs = 0; // since 1970-01-01T00:00:00Z, floored
    std::uint32_t nanos = 0;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A signed span: whole seconds (floored) and 0 <= nanos < 1e9.
struct Duration {
    std::int64_t secs = 0;
    std::int32_t nanos = 0;

    friend bool operator==(const Duration&, const Duration&) = default;
};

// Enum values are numbered from 0 in declaration order; the Python integers.

enum class Exchange : std::uint8_t {
    BinanceSpot,
    BinanceLinear,
    BinanceInverse,
    BybitSpot,
    BybitLinear,
    BybitInverse,
    OkxSpot,
    OkxLinear,
    OkxInverse,
    KucoinSpot,
    KucoinLinear,
    KucoinInverse,
    GateIoSpot,
    GateIoLinear,
    GateIoInverse,
    ZoomexLinear,
    ZoomexInverse,
};

enum class Environment : std::uint8_t { Testnet, Demo, Mainnet };

enum class OrderType : std::uint8_t { Market, Limit };

enum class OrderSide : std::uint8_t { Buy, Sell };

enum class OrderStatus : std::uint8_t {
    Created,
    PartiallyFilled,
    PartiallyFilledCancelled,
    Filled,
    Cancelled,
    Rejected,
    CancelRejected,
    Untriggered,
    Triggered,
    Deactivated,
    Active,
    Updated,
    ReplaceRejected,
};

enum class TimeInForce : std::uint8_t { GTC, IOC, FOK, PostOnly };

enum class PositionSide : std::uint8_t { Closed, OneWayLong, OneWayShort, HedgeLong, HedgeShort };

enum class PositionMargin : std::uint8_t { Cross, Isolated };

enum class Interval : std::uint8_t {
    OneMinute,
    ThreeMinute,
    FiveMinute,
    FifteenMinute,
    ThirtyMinute,
    OneHour,
    TwoHour,
    FourHour,
    SixHour,
    TwelveHour,
    OneDay,
    ThreeDay,
    OneWeek,
    OneMonth,
};

enum class Direction : std::uint8_t { Up, Down };

enum class RuntimeMode : std::uint8_t { Backtest, Paper, Live, LiveTestnet };

enum class OrderSizeUnit : std::uint8_t { Base, Quote, Percentage };

// ---- configuration ----

struct ExchangeConfig {
    Exchange exchange = Exchange::BinanceSpot;
    Environment environment = Environment::Mainnet;
};

struct OrderSize {
    OrderSizeUnit unit = OrderSizeUnit::Base;
    double value = 0.0;
};

struct DatahubConfig {
    std::optional<std::string> url; // kept, never used by the engine
    std::optional<std::string> kline_path;
    std::optional<std::string> trade_path;
};

struct Symbol {
    std::string base;
    std::string quote;
};

struct RuntimeConfig {
    RuntimeMode mode = RuntimeMode::Backtest;
    DatahubConfig datahub_config;
    Symbol symbol;
    Exchange exchange = Exchange::BinanceSpot;
    std::vector<Interval> intervals;
    double comission = 0.0; // sic: the public name has one m
    double leverage = 0.0;
    double initial_capital = 0.0;
    OrderSize order_size;
    std::optional<Timestamp> start_time;
    std::optional<Timestamp> end_time;
    std::optional<double> slippage;
    std::optional<std::uint16_t> candle_length;
    std::optional<std::string> secret_id;
    std::optional<std::string> access_token;
};

// ---- market data ----

struct OrderBookSubscriptionParams {
    std::uint64_t depth = 0;
    std::optional<std::uint64_t> speed;
    std::optional<std::map<std::string, std::string>> extra_params; // byte order of keys
};

struct Candle {
    Timestamp start_time;
    Timestamp end_time;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    std::optional<std::uint64_t> trade_count;
    bool is_closed = false;
    Symbol symbol;
    Exchange exchange = Exchange::BinanceSpot;
    Interval interval = Interval::OneMinute;

    static Converted<Candle> from(vx_core::domain::exchanges::entities::market::UnifiedCandle candle);
};

struct Trade {
    std::string id;
    double price = 0.0;
    double quantity = 0.0;
    OrderSide side = OrderSide::Buy;
    std::optional<OrderType> order_type;
    Symbol symbol;
    Exchange exchange = Exchange::BinanceSpot;
    Timestamp timestamp;

    static Converted<Trade> from(vx_core::domain::exchanges::entities::market::UnifiedPublicTrade trade);
};

struct Level {
    double price = 0.0;
    double quantity = 0.0;
};

struct LocalOrderBookUpdate {
    double best_bid = 0.0;
    std::vector<Level> bids;
    double best_ask = 0.0;
    std::vector<Level> asks;
    double spread = 0.0;
    std::uint64_t depth = 0;
    Exchange exchange = Exchange::BinanceSpot;

    static Converted<LocalOrderBookUpdate> from(vx_core::domain::exchanges::entities::market::UnifiedLocalOrderBookUpdate update);
};

// ---- orders and account ----

struct OrderResponse {
    Exchange exchange = Exchange::BinanceSpot;
    std::string exchange_order_id;
    std::string client_order_id;

    static Converted<OrderResponse> from(vx_core::domain::exchanges::rest_caller::OrderResponse response);
};

struct OrderUpdate {
    Symbol symbol;
    OrderType order_type = OrderType::Market;
    OrderSide side = OrderSide::Buy;
    TimeInForce time_in_force = TimeInForce::GTC;
    std::string exchange_order_id;
    Timestamp order_time;
    Timestamp updated_time;
    double size = 0.0;
    double filled_size = 0.0;
    double remain_size = 0.0;
    double price = 0.0;
    std::string client_order_id;
    OrderStatus status = OrderStatus::Created;
    Exchange exchange = Exchange::BinanceSpot;
    bool is_reduce_only = false;
    bool is_hedge_mode = false;

    static Converted<OrderUpdate> from(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);
};

struct Order {
    std::string exchange_order_id;
    std::string client_order_id;
    std::optional<std::string> symbol;
    std::optional<TimeInForce> time_in_force;
    std::optional<OrderSide> side;
    std::optional<OrderType> order_type;
    Exchange exchange = Exchange::BinanceSpot;
    double price = 0.0;
    double quantity = 0.0;
    std::optional<bool> is_reduce_only;

    // An absent price or quantity reads 0.0.
    static Converted<Order> from(vx_core::domain::exchanges::entities::order::UnifiedOrder<boost::json::value> order);
};

struct ExchangePosition {
    Symbol symbol;
    double quantity = 0.0;
    double value = 0.0;
    double entry_price = 0.0;
    std::optional<double> cumulative_realized_pnl;
    double unrealized_pnl = 0.0;
    double liquidation_price = 0.0;
    PositionSide position_side = PositionSide::Closed;
    std::optional<PositionMargin> margin;
    double initial_margin = 0.0;
    double leverage = 0.0;
    Exchange exchange = Exchange::BinanceSpot;
    std::optional<Timestamp> updated_time;

    static Converted<ExchangePosition> from(vx_core::domain::exchanges::entities::position::UnifiedPosition position);
};

struct Balance {
    Exchange exchange = Exchange::BinanceSpot;
    std::string coin;
    double wallet_balance = 0.0;
    double available_balance = 0.0;
    std::optional<double> initial_margin;
    std::optional<double> margin_balance;
    std::optional<double> maintenance_margin;

    static Converted<Balance> from(vx_core::domain::exchanges::entities::balance::UnifiedBalance balance);
};

struct PositionData {
    double quantity = 0.0;
    double avg_price = 0.0;

    static PositionData from(const zorvane::trader::trade::PositionData& data);
};

// Python names the two sides `long` and `short`.
struct Position {
    PositionData long_side;
    PositionData short_side;

    // What StrategyTrader.position hands over.
    static Position from(const zorvane::trader::trade::Position& position);
};

// ---- strategy orders, trades and statistics ----

struct StopParams {
    double trigger_price = 0.0;
    Direction trigger_direction = Direction::Up;
};

struct OrderParams {
    std::string id;
    OrderSide side = OrderSide::Buy;
    double quantity = 0.0;
    std::optional<double> limit;
    std::optional<StopParams> stop;
    bool hedge = false;
    bool reduce = false;
    std::optional<double> market_price;
};

struct OpenedTrade {
    double quantity = 0.0;
    OrderSide side = OrderSide::Buy;
    double entry_price = 0.0;
    Timestamp entry_time;
    std::string id;

    static OpenedTrade from(zorvane::trader::trade::OpenedTrade trade);
};

struct ClosedTrade {
    double quantity = 0.0;
    double entry_price = 0.0;
    Timestamp entry_time;
    double exit_price = 0.0;
    Timestamp exit_time;
    std::string id;
    OrderSide side = OrderSide::Buy;

    // The trade's exchange and client order ids are dropped.
    static ClosedTrade from(zorvane::trader::trade::ClosedTrade trade);
};

struct MaxDrawdown {
    double value = 0.0;
    double percentage = 0.0;

    static MaxDrawdown from(const zorvane::statistics::MaxDrawdown& drawdown);
};

struct SharpeRatioData {
    Timestamp start_time;
    Timestamp end_time;
    double sharpe_ratio = 0.0;

    static SharpeRatioData from(const zorvane::statistics::SharpeRatioData& data);
};

struct SharpeRatio {
    std::vector<SharpeRatioData> monthly;
    std::vector<SharpeRatioData> yearly;
    double total = 0.0;

    static SharpeRatio from(zorvane::statistics::SharpeRatio ratio);
};

struct MonteCarloData {
    double median = 0.0;
    double p95 = 0.0;

    static MonteCarloData from(const zorvane::statistics::MonteCarloData& data);
};

struct MonteCarlo {
    MonteCarloData drawdown;
    MonteCarloData profit;

    static MonteCarlo from(const zorvane::statistics::MonteCarlo& monte_carlo);
};

struct FloatWithTime {
    double value = 0.0;
    Timestamp timestamp;

    static FloatWithTime from(const zorvane::statistics::ValueWithTime<double>& point);
};

struct Performance {
    double final_balance = 0.0;
    std::uint64_t total_trades = 0;
    std::uint64_t total_losing_trades = 0;
    std::uint64_t total_winning_trades = 0;
    double best_trade_pnl = 0.0;
    double worst_trade_pnl = 0.0;
    std::uint64_t highest_winning_streak = 0;
    std::uint64_t highest_losing_streak = 0;
    double win_rate = 0.0;
    double net_profit = 0.0;
    double profit_factor = 0.0;
    double total_profit = 0.0;
    double total_loss = 0.0;
    double average_profit = 0.0;
    double average_loss = 0.0;
    MaxDrawdown max_drawdown;
    Duration average_trade_duration;
    SharpeRatio sharpe_ratio;
    MonteCarlo monte_carlo;
    double roi = 0.0;
    double largest_roi = 0.0;
    double smallest_roi = 0.0;
    std::vector<OpenedTrade> opened_trades;
    std::vector<ClosedTrade> closed_trades;
    std::vector<FloatWithTime> equities;
    std::vector<FloatWithTime> drawdowns;

    static Performance from(zorvane::statistics::Performance performance);
};

struct CopyTradeUpdate {
    std::string user_id;
    std::string copy_trade_id;
    std::optional<OpenedTrade> opened_trade_update;
    std::optional<ClosedTrade> closed_trade_update;
    std::optional<std::array<FloatWithTime, 2>> market_update;
};

} // namespace zorvane::models
