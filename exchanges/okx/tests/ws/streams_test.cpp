#include "okx/tests/ws/okx_streams.hpp"

// The stream conformance battery for OKX's spot, spot-margin, linear and
// inverse swap and option markets against the fake OKX.

namespace {

using okx_streams::ent::CurrencyPair;
using okx_streams::ent::Exchange;

struct Spot {
    static constexpr Exchange exchange = Exchange::OkxSpot;
    static constexpr std::string_view inst_type = "SPOT";
    static constexpr std::string_view suffix = "";
    static constexpr bool has_positions = false;
    static constexpr bool has_funding_rates = false;
    static CurrencyPair pair() { return {"BTC", "USDT"}; }
    static CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USDT"}; }
};

struct SpotMargin : Spot {
    static constexpr Exchange exchange = Exchange::OkxSpotMargin;
    static constexpr std::string_view inst_type = "MARGIN";
};

struct Linear {
    static constexpr Exchange exchange = Exchange::OkxLinear;
    static constexpr std::string_view inst_type = "SWAP";
    static constexpr std::string_view suffix = "-SWAP";
    static CurrencyPair pair() { return {"BTC", "USDT"}; }
    static CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USDT"}; }
};

// The inverse client knows the coin-margined swaps alone.
struct Inverse : Linear {
    static constexpr Exchange exchange = Exchange::OkxInverse;
    static CurrencyPair pair() { return {"BTC", "USD"}; }
    static CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USD"}; }
};

// The options of the fake's list: BTC-USD and ETH-USD calls of 29 March
// 2024, named by the option parameters as every unified request does.
struct Option {
    static constexpr Exchange exchange = Exchange::OkxOption;
    static constexpr std::string_view inst_type = "OPTION";
    static constexpr bool has_candles = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_tickers = true;
    static CurrencyPair pair() { return {"BTC", "USD"}; }
    static CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USD"}; }
    static std::string strike(const CurrencyPair& p) { return p.base == "BTC" ? "50000" : "3000"; }
    static std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams> params(const CurrencyPair& p) {
        return vx_core::domain::exchanges::market_data::SubscriptionParams{
            {"option_delivery_date", "1711699200000"}, {"option_price", strike(p)}, {"option_type", "call"}};
    }
    static std::string instrument(const CurrencyPair& p) {
        return p.base + "-" + p.quote + "-240329-" + strike(p) + "-C";
    }
    static CurrencyPair unified(const CurrencyPair& p) { return {p.base, p.quote + "-240329-" + strike(p) + "-C"}; }
    // A request without option parameters names no option.
    static std::string unknown_instrument() { return "XRP-USD---"; }
};

using SpotStreams = okx_streams::OkxStreams<Spot>;
using OptionStreams = okx_streams::OkxStreams<Option>;
using SpotMarginStreams = okx_streams::OkxStreams<SpotMargin>;
using LinearStreams = okx_streams::OkxStreams<Linear>;
using InverseStreams = okx_streams::OkxStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpotMargin, StreamConformance, SpotMarginStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, StreamConformance, LinearStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxInverse, StreamConformance, InverseStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxOption, StreamConformance, OptionStreams);
} // namespace vx_exchanges::kit::testing

// OKX refuses a login on a reconnection (its error event to the login): the
// client tries again with backoff until OKX takes it, logs in, subscribes
// again and the stream goes on; a refusal that lasts ends the stream with
// OKX's text. (The battery's reconnection case covers an accepted login.)
namespace {

template <typename T>
class OkxRefusedLogin : public vx_exchanges::kit::testing::StreamConformance<T> {};

using RefusedLoginMarkets = ::testing::Types<LinearStreams, SpotStreams>;
TYPED_TEST_SUITE(OkxRefusedLogin, RefusedLoginMarkets);

using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

// (A refused re-subscription, OKX's error event answering it, goes the same way.)
TYPED_TEST(OkxRefusedLogin, IsTriedAgainUntilOkxTakesItAndTheStreamGoesOn) {
    const auto order = TypeParam::order(TypeParam::pair());
    const std::vector<boost::json::object> refusals{
        {{"cmd", "stream_refuse_login"}, {"times", 2}, {"ret_msg", "Invalid apiKey"}},
        {{"cmd", "stream_refuse"}, {"topic", order.topic}, {"times", 2}, {"ret_msg", "refused for the test"}}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(boost::json::serialize(refusal));
        auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return this->holders(order.path, order.topic) == 1; }));
        const auto before = this->connections();
        TypeParam::fake().command(refusal);
        TypeParam::fake().command({{"cmd", "stream_drop"}, {"path", order.path}});
        // Two refused connections, then one let in and subscribed again.
        ASSERT_TRUE(vx_core::testing::wait_until(
            [&] { return this->connections() >= before + 3 && this->holders(order.path, order.topic) == 1; }));
        this->push(order);
        auto update = next(*orders);
        ASSERT_TRUE(update) << "the stream did not go on";
        TypeParam::expect_order(*update, TypeParam::pair());
    }
}

TYPED_TEST(OkxRefusedLogin, ThatLastsEndsTheStreamWithOkxsText) {
    auto options = this->options();
    options.reconnect.refusal_limit = std::chrono::milliseconds(300);
    auto client = run(TypeParam::order_listener(this->credentials(), options));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto order = TypeParam::order(TypeParam::pair());
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return this->holders(order.path, order.topic) == 1; }));
    TypeParam::fake().command({{"cmd", "stream_refuse_login"}, {"times", nullptr}, {"ret_msg", "Invalid apiKey"}});
    TypeParam::fake().command({{"cmd", "stream_drop"}, {"path", order.path}});
    EXPECT_FALSE(next(*orders, std::chrono::seconds(10))) << "the stream went on without a login";
    const auto why = orders->failure();
    ASSERT_TRUE(why.has_value()) << "the stream ended without saying why";
    EXPECT_NE(why->find("Invalid apiKey"), std::string::npos) << *why;
    EXPECT_EQ(why->find(okx_test::kDemoSecret), std::string::npos);
    TypeParam::fake().command({{"cmd", "stream_accept"}});
}

} // namespace
