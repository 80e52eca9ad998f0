#include "gateio/tests/ws/gateio_streams.hpp"

// The stream conformance battery for Gate.io's spot, spot-margin, USDT- and
// BTC-settled futures and options markets. Spot and spot margin read the
// spot stream (served on Mainnet only) and have order listeners alone; the
// futures and options have positions, the USDT-settled futures a wallet
// polled over REST.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpot;
    static constexpr std::string_view path = "/ws/v4/";
    static constexpr std::string_view prefix = "spot";
    static constexpr bool futures = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_positions = false;
    static constexpr bool has_wallet = false;
    static constexpr double book_size = 0;
    static constexpr double book_quantity = 1.25;
    static constexpr double order_multiplier = 1.0;
    static constexpr double position_multiplier = 1.0;
    static constexpr bool signed_positions = false;
    static ent::Environment environment() { return ent::Environment::Mainnet; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct SpotMargin : Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpotMargin;
};

struct Linear {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoLinear;
    static constexpr std::string_view path = "/v4/ws/futures/usdt"; // the test network's path
    static constexpr std::string_view prefix = "futures";
    static constexpr bool futures = true;
    static constexpr bool wallet_polled = true;
    // BTC_USDT is a contract of 0.0001 BTC.
    static constexpr double book_size = 125;
    static constexpr double book_quantity = 0.0125;
    static constexpr double order_multiplier = 0.0001;
    static constexpr double position_multiplier = 0.0001;
    static constexpr bool signed_positions = false;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct Inverse {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoInverse;
    static constexpr std::string_view path = "/v4/ws/btc";
    static constexpr std::string_view prefix = "futures";
    static constexpr bool futures = true;
    static constexpr bool has_wallet = false;
    // BTC_USD contracts are worth one dollar: 130001 of them at 65000.5 are 2 BTC.
    static constexpr double book_size = 130001;
    static constexpr double book_quantity = 2.0;
    // Orders and positions count contracts, as the REST client does.
    static constexpr double order_multiplier = 1.0;
    static constexpr double position_multiplier = 1.0;
    static constexpr bool signed_positions = true;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
};

// Options: a request names an option by its underlying and the option's
// parameters; unified records name it BTC / USDT-20300628-60000-C. The book
// starts from the REST book (the fake's, id 1000), so the first book a
// stream yields is that snapshot and the battery's update (ids 5..7) is
// older than it. Candles and funding rates are not served, tickers are.
struct Option {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoOption;
    static constexpr std::string_view path = "/v4/ws";
    static constexpr std::string_view prefix = "options";
    static constexpr bool futures = true;
    static constexpr bool has_candles = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_tickers = true;
    static constexpr bool has_wallet = false;
    static ent::Environment environment() { return ent::Environment::Mainnet; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct OptionStreams : gateio_streams::GateIoStreams<Option> {
    using Base = gateio_streams::GateIoStreams<Option>;
    using Push = vx_exchanges::kit::testing::Push;
    using object = boost::json::object;
    using array = boost::json::array;
    static constexpr std::int64_t kTs = gateio_streams::kTs;

    static std::string strike(const ent::CurrencyPair& p) { return p.base == "BTC" ? "60000" : "3000"; }
    // The call the fake lists for the underlying, and its multiplier.
    static std::string contract(const ent::CurrencyPair& p) {
        return p.base + "_" + p.quote + "-20300628-" + strike(p) + "-C";
    }
    static double multiplier(const ent::CurrencyPair& p) { return p.base == "BTC" ? 0.01 : 0.1; }
    static double mark(const ent::CurrencyPair& p) { return p.base == "BTC" ? 125 : 20; }
    static std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams> params(const ent::CurrencyPair& p) {
        return vx_core::domain::exchanges::market_data::SubscriptionParams{
            {"option_delivery_date", "1908864000000"}, {"option_price", strike(p)}, {"option_type", "call"}};
    }
    static ent::CurrencyPair unified(const ent::CurrencyPair& p) {
        return {p.base, p.quote + "-20300628-" + strike(p) + "-C"};
    }
    static std::string unknown_pair_refusal() { return "unknown contract NOPE_USDT---"; }
    static std::string candle_refusal() { return "Candle not supported in this exchange: GateIoOption"; }

    static Push push(std::string topic, std::string kind, boost::json::value result) {
        object message{{"time", kTs / 1000}, {"channel", "options." + kind}, {"event", "update"},
                       {"result", std::move(result)}};
        return {"/v4/ws", std::move(topic), std::move(message)};
    }

    static Push book(const ent::CurrencyPair& p) {
        auto out = push("options.order_book_update." + contract(p), "order_book_update",
                        object{{"t", kTs}, {"e", "order_book_update"}, {"E", kTs / 1000}, {"s", contract(p)},
                               {"U", 5}, {"u", 7}, {"b", array{object{{"p", "124.5"}, {"s", 7}}}}, {"a", array{}}});
        out.message["time_ms"] = kTs;
        return out;
    }
    // The REST book the stream starts from: three levels a side around the mark.
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, unified(p));
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_EQ(book.last_update_id, 1000u);
        ASSERT_EQ(book.bids.size(), 3u);
        EXPECT_EQ(book.bids[0].price, mark(p) - 1);
        EXPECT_EQ(book.bids[0].quantity, 20.0);
        ASSERT_EQ(book.asks.size(), 3u);
        EXPECT_EQ(book.asks[0].price, mark(p) + 1);
        EXPECT_EQ(book.exchange, exchange);
    }

    static Push trade(const ent::CurrencyPair& p) {
        auto out = push("options.trades." + contract(p), "trades",
                        array{object{{"contract", contract(p)}, {"create_time", kTs / 1000}, {"id", 27753479},
                                     {"price", 64999.5}, {"size", -108}, {"create_time_ms", kTs},
                                     {"underlying", p.base + "_" + p.quote}}});
        out.message["time_ms"] = kTs;
        return out;
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, unified(p));
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "27753479");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 64999.5);
        EXPECT_EQ(trade.timestamp, gateio_streams::at(kTs));
    }

    static Push ticker(const ent::CurrencyPair& p) {
        auto out = push("options.contract_tickers." + contract(p), "contract_tickers",
                        object{{"name", contract(p)}, {"last_price", "125"}, {"mark_price", "126"},
                               {"index_price", ""}, {"position_size", 10}, {"bid1_price", "124"}, {"bid1_size", 5},
                               {"ask1_price", "127"}, {"ask1_size", -5}, {"vega", "2.5"}, {"theta", "-1.5"},
                               {"rho", "-0.2"}, {"gamma", "0.0001"}, {"delta", "0.45"}, {"mark_iv", "0.61"},
                               {"bid_iv", "0.6"}, {"ask_iv", "0.62"}, {"leverage", "12.5"}});
        out.message["time_ms"] = kTs;
        return out;
    }
    static void expect_ticker(const ent::market::UnifiedTicker& ticker, const ent::CurrencyPair& p) {
        EXPECT_EQ(ticker.symbol, unified(p));
        EXPECT_EQ(ticker.exchange, exchange);
        EXPECT_EQ(ticker.delta, 0.45);
        EXPECT_EQ(ticker.mark_iv, 0.61);
        EXPECT_EQ(ticker.timestamp, gateio_streams::at(kTs / 1000 * 1000));
    }

    // Gate.io's options orders carry their creation in seconds.
    static Push order(const ent::CurrencyPair& p) {
        return push("options.orders.!all", "orders",
                    array{object{{"contract", contract(p)}, {"create_time", kTs / 1000}, {"fill_price", 0},
                                 {"finish_as", "_new"}, {"iceberg", 0}, {"id", 93496}, {"is_close", false},
                                 {"is_liq", false}, {"is_reduce_only", false}, {"left", -40}, {"mkfr", 0.0004},
                                 {"price", 65000.5}, {"refr", 0}, {"refu", 0}, {"size", -100}, {"status", "open"},
                                 {"text", "t-my-order"}, {"tif", "gtc"}, {"tkfr", 0.0004},
                                 {"underlying", p.base + "_" + p.quote}, {"user", "9xxx"}, {"time", kTs / 1000},
                                 {"time_ms", kTs + 5}}});
    }
    // Book updates right after the REST book (id 1000), each with a level
    // that makes no sense: in step, so the book task reads their levels.
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* price) {
            auto out = book(p);
            auto& result = out.message["result"].as_object();
            result["U"] = 1001;
            result["u"] = 1001;
            result["b"].as_array().push_back(object{{"p", price}, {"s", 3}});
            return out;
        };
        return {spoiled("NaN"), spoiled("inf"), spoiled("0"), spoiled("-124")};
    }

    // A book push without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p) {
        auto push = book(p);
        push.message["result"].as_object().erase("b");
        return {std::move(push), "missing field `b`"};
    }

    // Orders whose numbers make no sense: each is refused whole.
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, boost::json::value value) {
            auto push = order(p);
            push.message["result"].as_array()[0].as_object()[key] = std::move(value);
            return push;
        };
        // More left than the order's size: a negative fill.
        return {spoiled("price", "NaN"), spoiled("price", -65000.5), spoiled("left", -140)};
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, unified(p));
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "93496");
        EXPECT_EQ(update.client_order_id, "t-my-order");
        EXPECT_EQ(update.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(update.order_type, ent::order::OrderType::limit());
        EXPECT_EQ(update.time_in_force, ent::order::TimeInForce::GTC);
        EXPECT_EQ(update.price, 65000.5);
        EXPECT_DOUBLE_EQ(update.size, 100 * multiplier(p));
        EXPECT_DOUBLE_EQ(update.filled_size, 60 * multiplier(p));
        EXPECT_DOUBLE_EQ(update.remain_size, 40 * multiplier(p));
        EXPECT_EQ(update.status, ent::order::OrderStatus::Created);
        EXPECT_EQ(update.order_time, gateio_streams::at(kTs));
        EXPECT_EQ(update.updated_time, gateio_streams::at(kTs + 5));
    }

    static Push position(const ent::CurrencyPair& p) {
        return push("options.positions.!all", "positions",
                    array{object{{"entry_price", 120}, {"realised_pnl", -13.028}, {"size", -300},
                                 {"contract", contract(p)}, {"user", "9010"}, {"time", kTs / 1000},
                                 {"time_ms", kTs}}});
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair& p) {
        ASSERT_EQ(positions.size(), 1u);
        const auto& position = positions[0];
        EXPECT_EQ(position.symbol, unified(p));
        EXPECT_EQ(position.exchange, exchange);
        EXPECT_EQ(position.position_side, ent::position::PositionSide::OneWayShort);
        EXPECT_DOUBLE_EQ(position.quantity, 300 * multiplier(p));
        EXPECT_DOUBLE_EQ(position.value, 300 * multiplier(p) * 120);
        EXPECT_EQ(position.entry_price, 120.0);
        EXPECT_EQ(position.leverage, 1.0);
        EXPECT_EQ(position.cumulative_realized_pnl, -13.028);
    }
};

using SpotStreams = gateio_streams::GateIoStreams<Spot>;
using SpotMarginStreams = gateio_streams::GateIoStreams<SpotMargin>;
using LinearStreams = gateio_streams::GateIoStreams<Linear>;
using InverseStreams = gateio_streams::GateIoStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpotMargin, StreamConformance, SpotMarginStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, StreamConformance, LinearStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoInverse, StreamConformance, InverseStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoOption, StreamConformance, OptionStreams);
} // namespace vx_exchanges::kit::testing
