// Reading typical exchange replies into declared records, against
// boost::json::parse of the same text (a DOM, no records). Bytes/s and
// records/s are reported by Google Benchmark's counters.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>

#include "vx_core/json/json.hpp"

namespace {

namespace json = vx_core::json;

// Lenient number fields as the venue sends them (numbers as text); the
// domain's readers have this shape.
struct TextFloat {
    static bool read(json::Reader& r, double& out) {
        if (r.peek_ws() != '"')
            return r.read_f64(out);
        std::string_view text;
        if (!r.read_str(text))
            return false;
        return json::parse_f64(text, out) || r.fail("error while parsing a float");
    }
};

struct TextU64 {
    static bool read(json::Reader& r, std::uint64_t& out) {
        if (r.peek_ws() != '"')
            return r.read_integer(out);
        std::string_view text;
        if (!r.read_str(text))
            return false;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return r.fail("invalid digit found in string");
        return true;
    }
};

// Bybit V5 envelope: {retCode, retMsg, result, retExtInfo, time}.
template <typename T>
struct Reply {
    std::int32_t ret_code = 0;
    std::string ret_msg;
    T result{};
    std::uint64_t time = 0;
};
template <typename T>
constexpr auto json_record(json::For<Reply<T>>) {
    using R = Reply<T>;
    return json::record("Response", json::field("retCode", &R::ret_code), json::field("retMsg", &R::ret_msg),
                        json::field("result", &R::result), json::field("time", &R::time));
}

// GET /v5/market/kline: each kline is an array of seven texts.
struct Kline {
    std::uint64_t start = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0, turnover = 0;
};
constexpr auto json_record(json::For<Kline>) {
    return json::record("Kline", json::field("start", &Kline::start).read_with<TextU64>(),
                        json::field("open", &Kline::open).read_with<TextFloat>(),
                        json::field("high", &Kline::high).read_with<TextFloat>(),
                        json::field("low", &Kline::low).read_with<TextFloat>(),
                        json::field("close", &Kline::close).read_with<TextFloat>(),
                        json::field("volume", &Kline::volume).read_with<TextFloat>(),
                        json::field("turnover", &Kline::turnover).read_with<TextFloat>());
}

struct KlineResult {
    std::string symbol;
    std::string category;
    std::vector<Kline> list;
};
constexpr auto json_record(json::For<KlineResult>) {
    return json::record("KlineResult", json::field("symbol", &KlineResult::symbol),
                        json::field("category", &KlineResult::category), json::field("list", &KlineResult::list));
}

// GET /v5/order/realtime.
enum class Side { Buy, Sell };
constexpr auto json_enum(json::For<Side>) {
    return json::enum_names(json::named(Side::Buy, "Buy"), json::named(Side::Sell, "Sell"));
}

struct Order {
    std::string order_id;
    std::string order_link_id;
    std::string symbol;
    double price = 0;
    double qty = 0;
    Side side = Side::Buy;
    std::int32_t position_idx = 0;
    std::string order_status;
    double avg_price = 0;
    double leaves_qty = 0;
    double cum_exec_qty = 0;
    double cum_exec_fee = 0;
    std::string time_in_force;
    std::string order_type;
    double trigger_price = 0;
    double take_profit = 0;
    double stop_loss = 0;
    bool reduce_only = false;
    bool close_on_trigger = false;
    std::uint64_t created_time = 0;
    std::uint64_t updated_time = 0;
};
constexpr auto json_record(json::For<Order>) {
    return json::record(
        "Order", json::field("orderId", &Order::order_id), json::field("orderLinkId", &Order::order_link_id),
        json::field("symbol", &Order::symbol), json::field("price", &Order::price).read_with<TextFloat>(),
        json::field("qty", &Order::qty).read_with<TextFloat>(), json::field("side", &Order::side),
        json::field("positionIdx", &Order::position_idx), json::field("orderStatus", &Order::order_status),
        json::field("avgPrice", &Order::avg_price).read_with<TextFloat>(),
        json::field("leavesQty", &Order::leaves_qty).read_with<TextFloat>(),
        json::field("cumExecQty", &Order::cum_exec_qty).read_with<TextFloat>(),
        json::field("cumExecFee", &Order::cum_exec_fee).read_with<TextFloat>(),
        json::field("timeInForce", &Order::time_in_force), json::field("orderType", &Order::order_type),
        json::field("triggerPrice", &Order::trigger_price).read_with<TextFloat>(),
        json::field("takeProfit", &Order::take_profit).read_with<TextFloat>(),
        json::field("stopLoss", &Order::stop_loss).read_with<TextFloat>(),
        json::field("reduceOnly", &Order::reduce_only), json::field("closeOnTrigger", &Order::close_on_trigger),
        json::field("createdTime", &Order::created_time).read_with<TextU64>(),
        json::field("updatedTime", &Order::updated_time).read_with<TextU64>());
}

struct OrderResult {
    std::vector<Order> list;
    std::string next_page_cursor;
    std::string category;
};
constexpr auto json_record(json::For<OrderResult>) {
    return json::record("OrderResult", json::field("list", &OrderResult::list),
                        json::field("nextPageCursor", &OrderResult::next_page_cursor),
                        json::field("category", &OrderResult::category));
}

std::string kline_reply() {
    std::string text =
        R"({"retCode":0,"retMsg":"OK","result":{"symbol":"BTCUSDT","category":"linear","list":[)";
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            text += ',';
        text += R"([")" + std::to_string(1670608800000 - i * 60000) +
                R"(","17071.5","17073","17027.25","17055.5","268.611","4581277.74462667"])";
    }
    text += R"(]},"retExtInfo":{},"time":1672025956592})";
    return text;
}

std::string order_reply() {
    const std::string order =
        R"({"orderId":"fd4300ae-7847-404e-b947-b46980a4d140","orderLinkId":"test-000005","blockTradeId":"",)"
        R"("symbol":"ETHUSDT","price":"1600.00","qty":"0.10","side":"Buy","isLeverage":"","positionIdx":1,)"
        R"("orderStatus":"New","cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"0",)"
        R"("leavesQty":"0.10","leavesValue":"160","cumExecQty":"0.00","cumExecValue":"0","cumExecFee":"0",)"
        R"("timeInForce":"GTC","orderType":"Limit","stopOrderType":"UNKNOWN","orderIv":"",)"
        R"("triggerPrice":"0.00","takeProfit":"2500.00","stopLoss":"1500.00","tpTriggerBy":"LastPrice",)"
        R"("slTriggerBy":"LastPrice","triggerDirection":0,"triggerBy":"UNKNOWN","lastPriceOnCreated":"",)"
        R"("reduceOnly":false,"closeOnTrigger":false,"smpType":"None","smpGroup":0,"smpOrderId":"",)"
        R"("tpslMode":"Full","tpLimitPrice":"","slLimitPrice":"","placeType":"",)"
        R"("createdTime":"1684738540559","updatedTime":"1684738540561"})";
    return R"({"retCode":0,"retMsg":"OK","result":{"list":[)" + order + "," + order +
           R"(],"nextPageCursor":"page_args%3Dfd4300ae-7847-404e-b947-b46980a4d140%26symbol%3D6%26",)"
           R"("category":"linear"},"retExtInfo":{},"time":1684765770483})";
}

template <typename T>
void read_records(benchmark::State& state, const std::string& text, std::size_t records) {
    for (auto _ : state) {
        auto reply = json::from_str<T>(text);
        if (!reply) {
            state.SkipWithError(reply.error().to_string().c_str());
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(text.size());
}

void boost_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_KlineReplyRecords(benchmark::State& state) {
    read_records<Reply<KlineResult>>(state, kline_reply(), 20);
}
void BM_KlineReplyBoostParse(benchmark::State& state) {
    boost_parse(state, kline_reply());
}
void BM_OrderReplyRecords(benchmark::State& state) {
    read_records<Reply<OrderResult>>(state, order_reply(), 2);
}
void BM_OrderReplyBoostParse(benchmark::State& state) {
    boost_parse(state, order_reply());
}

void BM_OrderReplyWrite(benchmark::State& state) {
    const auto reply = json::from_str<Reply<OrderResult>>(order_reply());
    if (!reply) {
        state.SkipWithError(reply.error().to_string().c_str());
        return;
    }
    std::string out;
    for (auto _ : state) {
        out.clear();
        json::write_to(out, *reply);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

BENCHMARK(BM_KlineReplyRecords);
BENCHMARK(BM_KlineReplyBoostParse);
BENCHMARK(BM_OrderReplyRecords);
BENCHMARK(BM_OrderReplyBoostParse);
BENCHMARK(BM_OrderReplyWrite);

} // namespace
