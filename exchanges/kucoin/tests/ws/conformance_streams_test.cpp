// The stream battery over KuCoin's four markets, through the stream
// factories, against the fake KuCoin.

#include "kucoin/tests/ws/kucoin_streams.hpp"

namespace kucoin_streams {
namespace {

struct Spot : SpotHost {
    static constexpr ent::Exchange exchange = ent::Exchange::KucoinSpot;
};

struct SpotMargin : SpotHost {
    static constexpr ent::Exchange exchange = ent::Exchange::KucoinSpotMargin;
    static constexpr bool has_wallet = false;
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }
};

// XBTUSDTM: 0.001 BTC a contract.
struct Linear : FuturesHost {
    static constexpr ent::Exchange exchange = ent::Exchange::KucoinLinear;
    static constexpr auto order_status = ent::order::OrderStatus::PartiallyFilled;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"SHIB", "USDT"}; }
    // Ten lots of 0.001 BTC: a position of 0.01 BTC.
    static constexpr double position_quantity = 0.01;
    // A maker's match that filled 6 of the order's 10 lots.
    static Push order_push(const std::string& symbol) {
        return private_message("/contractMarket/tradeOrders", "orderChange",
                               object{{"orderId", "5efab07953bdea00089e37"}, {"symbol", symbol}, {"type", "match"},
                                      {"status", "open"}, {"orderType", "limit"}, {"side", "buy"},
                                      {"price", "65000"}, {"size", "10"}, {"remainSize", "4"}, {"filledSize", "6"},
                                      {"canceledSize", "0"}, {"clientOid", "bot-1-entry"},
                                      {"orderTime", kTs * 1'000'000}, {"liquidity", "maker"},
                                      {"ts", kTs * 1'000'000 + 1'000'000'000}},
                               true);
    }
};

// XBTUSDM: one USD a contract, sizes as given.
struct Inverse : FuturesHost {
    static constexpr ent::Exchange exchange = ent::Exchange::KucoinInverse;
    static constexpr auto order_status = ent::order::OrderStatus::PartiallyFilled;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"DOGE", "USD"}; }
    static Push order_push(const std::string& symbol) {
        return private_message("/contractMarket/tradeOrders", "orderChange",
                               object{{"orderId", "5efab07953bdea00089e37"}, {"symbol", symbol}, {"type", "match"},
                                      {"status", "open"}, {"orderType", "limit"}, {"side", "buy"}, {"price", "65000"},
                                      {"size", "0.01"}, {"remainSize", "0.004"}, {"filledSize", "0.006"},
                                      {"canceledSize", "0"}, {"clientOid", "bot-1-entry"},
                                      {"orderTime", kTs * 1'000'000}, {"liquidity", "maker"},
                                      {"ts", kTs * 1'000'000 + 1'000'000'000}},
                               true);
    }
};

} // namespace
} // namespace kucoin_streams

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpot, StreamConformance, kucoin_streams::KucoinStreams<kucoin_streams::Spot>);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpotMargin, StreamConformance,
                               kucoin_streams::KucoinStreams<kucoin_streams::SpotMargin>);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinLinear, StreamConformance, kucoin_streams::KucoinStreams<kucoin_streams::Linear>);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinInverse, StreamConformance,
                               kucoin_streams::KucoinStreams<kucoin_streams::Inverse>);
} // namespace vx_exchanges::kit::testing
