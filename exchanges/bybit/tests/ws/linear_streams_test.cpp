#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's linear futures.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Linear {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;
    static constexpr std::string_view public_path = "/v5/public/linear";
    static constexpr std::string_view category = "linear";
    static constexpr std::string_view other_category = "spot";
    static constexpr std::string_view unified_depth = "500";
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
    static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
};

using LinearStreams = bybit_streams::BybitStreams<Linear>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, StreamConformance, LinearStreams);
} // namespace vx_exchanges::kit::testing

namespace {

using BybitLinearFunding = vx_exchanges::kit::testing::StreamConformance<LinearStreams>;

// Two symbols on one funding stream: a delta that leaves out its next
// funding time keeps its own symbol's, never the other symbol's.
TEST_F(BybitLinearFunding, EachSymbolCarriesItsOwnNextFundingTime) {
    using vx_core::domain::exchanges::market_data::SubscriptionEntry;
    using vx_exchanges::kit::testing::next;
    using vx_exchanges::kit::testing::run;
    auto client = run(LinearStreams::market_data(this->credentials(), this->options()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    const ent::CurrencyPair btc("BTC", "USDT");
    const ent::CurrencyPair eth("ETH", "USDT");
    auto rates = run((*client)->unified_funding_rate({SubscriptionEntry{btc, std::nullopt},
                                                      SubscriptionEntry{eth, std::nullopt}}));
    ASSERT_TRUE(rates.has_value()) << to_string(rates.error());
    const auto tickers = [](const char* symbol, const char* type, boost::json::object data) {
        data["symbol"] = symbol;
        return LinearStreams::public_push(std::string("tickers.") + symbol, type, std::move(data));
    };
    this->push(tickers("BTCUSDT", "snapshot", {{"fundingRate", "0.0001"}, {"nextFundingTime", "1700006400000"}}));
    this->push(tickers("ETHUSDT", "snapshot", {{"fundingRate", "0.0003"}, {"nextFundingTime", "1700035200000"}}));
    this->push(tickers("BTCUSDT", "delta", {{"fundingRate", "0.0002"}}));
    this->push(tickers("ETHUSDT", "delta", {{"markPrice", "2001.5"}}));
    std::vector<ent::market::UnifiedFundingRate> got;
    for (int i = 0; i < 4; ++i) {
        auto rate = next(*rates);
        ASSERT_TRUE(rate) << "only " << got.size() << " records";
        got.push_back(std::move(*rate));
    }
    EXPECT_EQ(got[2].symbol, btc);
    EXPECT_EQ(got[2].funding_rate, 0.0002);
    EXPECT_EQ(got[2].next_funding_time, bybit_streams::at(1700006400000));
    EXPECT_EQ(got[3].symbol, eth);
    EXPECT_EQ(got[3].funding_rate, 0.0003); // a delta without a rate keeps the symbol's last
    EXPECT_EQ(got[3].mark_price, 2001.5);
    EXPECT_EQ(got[3].next_funding_time, bybit_streams::at(1700035200000));
}

} // namespace
