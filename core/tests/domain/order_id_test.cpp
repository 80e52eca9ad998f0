#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/testing/forked.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
using namespace vx_core::domain::exchanges::entities::order;

const boost::uuids::uuid kBot = boost::uuids::string_generator()("0f8b6c1e-1d2a-4c3b-9e8f-7a6b5c4d3e2f");
const boost::uuids::uuid kOtherBot = boost::uuids::string_generator()("0f8b6c1e-1d2a-4c3b-9e8f-000000000000");
constexpr std::string_view kStamp = "5c4d3e2f";

bool alphanumeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

TEST(ClientOrderId, ConstructStampsBotTimeAndRandomText) {
    const std::uint64_t before = vx_core::utils::time::get_current_milliseconds();
    const std::string id = ClientOrderId::construct(kBot, Exchange::BybitLinear).to_string();
    const std::uint64_t after = vx_core::utils::time::get_current_milliseconds();

    ASSERT_EQ(id.size(), 28u) << id;
    EXPECT_EQ(id.substr(0, 8), kStamp);
    const std::uint64_t millis = std::stoull(id.substr(8, 13));
    EXPECT_GE(millis, before);
    EXPECT_LE(millis, after);
    EXPECT_TRUE(alphanumeric(id.substr(21)));
}

TEST(ClientOrderId, StampIsTheEndOfTheBotsUuidText) {
    for (const char* text : {"00000000-0000-0000-0000-000000000000", "ffffffff-ffff-ffff-ffff-ffffffffffff",
                             "01234567-89ab-cdef-0123-456789abcdef", "fedcba98-7654-3210-fedc-ba9876543210"}) {
        SCOPED_TRACE(text);
        const auto bot = boost::uuids::string_generator()(text);
        const std::string uuid_text = boost::uuids::to_string(bot);
        const std::string id = ClientOrderId::construct(bot, Exchange::BybitLinear).to_string();
        EXPECT_EQ(id.substr(0, 8), uuid_text.substr(uuid_text.size() - 8));
        EXPECT_TRUE(ClientOrderId::verify_bot_id(id, bot));
    }
}

TEST(ClientOrderId, GateIoPrefixPerMarket) {
    struct Case {
        Exchange exchange;
        bool prefixed;
    };
    const Case cases[] = {{Exchange::GateIoSpot, true},        {Exchange::GateIoLinear, true},
                          {Exchange::GateIoInverse, true},     {Exchange::GateIoOption, true},
                          {Exchange::GateIoSpotMargin, true}, {Exchange::BinanceSpot, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(debug_string(c.exchange)));
        const std::string id = ClientOrderId::construct(kBot, c.exchange).to_string();
        EXPECT_EQ(id.starts_with("t-"), c.prefixed) << id;
        // Every id this bot makes is recognised as its own, prefix or not.
        EXPECT_TRUE(ClientOrderId::verify_bot_id(id, kBot)) << id;
        EXPECT_FALSE(ClientOrderId::verify_bot_id(id, kOtherBot)) << id;
    }
}

TEST(ClientOrderId, VerifyBotId) {
    struct Case {
        std::string_view id;
        bool expected;
    };
    const Case cases[] = {
        {"5c4d3e2f", true},
        {"5c4d3e2f1700000000000abcdefg", true},
        {"5c4d3e2fanything", true},
        {"t-5c4d3e2f1700000000000abcdefg", true},
        {"t-5c4d3e2", false},
        {"5c4d3e2", false},
        {"", false},
        {"5C4D3E2F1700000000000abcdefg", false},
        {"x5c4d3e2f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ClientOrderId::verify_bot_id(c.id, kBot), c.expected);
    }
}

TEST(ClientOrderId, IdsOfOneMillisecondDifferOnlyInTheRandomPart) {
    // Retry until two ids share their millisecond; the coarse clock makes that quick.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string a = ClientOrderId::construct(kBot, Exchange::OkxSpot).to_string();
        const std::string b = ClientOrderId::construct(kBot, Exchange::OkxSpot).to_string();
        if (a.substr(0, 21) != b.substr(0, 21))
            continue;
        EXPECT_NE(a.substr(21), b.substr(21));
        return;
    }
    FAIL() << "no two ids in one millisecond";
}

TEST(ClientOrderId, AForkedChildDrawsOtherRandomPartsThanItsParent) {
    // Draws once first, so that random bytes are already held when the process forks.
    (void)ClientOrderId::construct(kBot, Exchange::OkxSpot);
    const std::string in_child = vx_core::testing::made_in_forked_child(
        [] { return ClientOrderId::construct(kBot, Exchange::OkxSpot).to_string(); });
    const std::string parent = ClientOrderId::construct(kBot, Exchange::OkxSpot).to_string();
    ASSERT_EQ(in_child.size(), parent.size()) << in_child;
    EXPECT_NE(in_child.substr(in_child.size() - 7), parent.substr(parent.size() - 7));
}

TEST(ClientOrderId, BuilderJoinsPartsInOrder) {
    const ClientOrderId id = ClientOrderIdBuilder().random("R").timestamp("T").bot_stamp("B").prefix("P-").build();
    EXPECT_EQ(id.to_string(), "P-BTR");
}

TEST(OrderId, TextForms) {
    const OrderId by_venue = ExchangeOrderId("42");
    const OrderId by_client = ClientOrderId("42");
    EXPECT_EQ(by_venue.to_string(), by_client.to_string());
    EXPECT_NE(by_venue, by_client);
    EXPECT_EQ(fmt::format("{:?}", by_venue), R"(Exchange(ExchangeOrderId("42")))");
    EXPECT_EQ(fmt::format("{:?}", by_client), R"(Client(ClientOrderId("42")))");
}

TEST(OrderRequest, DebugShowsEveryField) {
    OrderRequest request;
    request.currency_pair = CurrencyPair("BTC", "USDT");
    request.order_type = OrderType::stop_market(Direction::Up, 101.0);
    request.quantity = 0.5;
    request.price = 100.0;
    request.extra_params = ExtraParams{{"id", "s1"}, {"a", "b"}};
    EXPECT_EQ(debug_string(request),
              "OrderRequest { currency_pair: CurrencyPair { base: \"BTC\", quote: \"USDT\" }, side: Buy, order_type: "
              "StopMarket { trigger_direction: Up, trigger_price: 101.0 }, time_in_force: GTC, quantity: 0.5, "
              "client_order_id: None, price: 100.0, reduce_only: false, post_only: false, hedge_mode: false, "
              "extra_params: Some({\"a\": \"b\", \"id\": \"s1\"}), opens_position: false }");
}

} // namespace
