/*
 * Pins the exact texts of the exchange, REST client, websocket, market data and order listener
 * errors. The outer types wrap an inner error and put their own prefix before its text, so a
 * wording change in ExchangeError also shows up in the REST client expectations. Several checks go
 * the other way and fetch the typed cause back out of the wrapper, which code needs when it
 * branches on a kind or code instead of on text.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <boost/asio/error.hpp>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/listener/unified_order_listener_error.hpp"
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client_error.hpp"

namespace {

using namespace vx_core::domain::exchanges;
using common::ExchangeError;
using common::ExchangeErrorKind;
using common::WebsocketError;
using rest_caller::UnifiedRestClientError;
using vx_core::utils::Error;

// rate_limit leaves the message empty, which is why two spaces stand between "Message:" and
// "Code". The optional delay and code are printed as None or Some(...), and a delay of 1500ms
// comes out as 1.5s.
TEST(ExchangeError, DisplayTexts) {
    using namespace std::chrono_literals;
    struct Case {
        ExchangeError error;
        std::string_view text;
    };
    const Case cases[] = {
        {ExchangeError::rate_limit(std::nullopt), "Type: RateLimit(None) Message:  Code None"},
        {ExchangeError::rate_limit(1500ms), "Type: RateLimit(Some(1.5s)) Message:  Code None"},
        {ExchangeError(ExchangeErrorKind::InvalidOrder, "bad qty", 10001),
         "Type: InvalidOrder Message: bad qty Code Some(10001)"},
        {ExchangeError(ExchangeErrorKind::Unknown, "x", -1), "Type: Unknown Message: x Code Some(-1)"},
        {ExchangeError::authentication("no key"), "Type: Authentication Message: no key Code None"},
        {ExchangeError::parsing("eof"), "Type: ParsingError Message: eof Code None"},
        {ExchangeError::timeout("slow"), "Type: Timeout Message: slow Code None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
    }
    // The debug form quotes and escapes the message, while the display form above prints it raw.
    EXPECT_EQ(fmt::format("{:?}", ExchangeError(ExchangeErrorKind::OrderNotFound, "gone \"x\"", std::nullopt)),
              R"(ExchangeError { error_type: OrderNotFound, message: "gone \"x\"", code: None })");
}

// The context added last becomes the headline, and the older ones follow as causes down to the
// root. Two or more causes are numbered from 0, a single cause is indented without a number, and
// an error without context gets no "Caused by" block.
TEST(ExchangeError, SendKeepsTheWholeCauseChain) {
    const Error cause = Error("connection reset").context("sending request").context("placing order");
    // send flattens the chain into the message string, so the causes survive as text; the result
    // has kind Send and no code.
    const ExchangeError error = ExchangeError::send(cause);
    EXPECT_EQ(error.kind(), ExchangeErrorKind::Send);
    EXPECT_EQ(error.code(), std::nullopt);
    EXPECT_EQ(error.message(), "placing order\n\nCaused by:\n    0: sending request\n    1: connection reset");
    EXPECT_EQ(ExchangeError::send(Error("one")).message(), "one");
    EXPECT_EQ(ExchangeError::send(Error("inner").context("outer")).message(), "outer\n\nCaused by:\n    inner");
}

TEST(UnifiedRestClientError, TextsAndSource) {
    // This form of initialisation compiles only while the conversion from ExchangeError is
    // implicit; the plain Error and the JSON error below rely on the same.
    const UnifiedRestClientError exchange = ExchangeError(ExchangeErrorKind::InsufficientFunds, "no money", 3);
    EXPECT_EQ(to_string(exchange), "An error occurred while calling the exchange's rest API: Type: InsufficientFunds "
                                   "Message: no money Code Some(3)");
    ASSERT_NE(exchange.exchange_error(), nullptr);
    EXPECT_EQ(exchange.exchange_error()->kind(), ExchangeErrorKind::InsufficientFunds);

    // A plain Error also lands under Kind::Exchange, so the kind alone does not prove that an
    // ExchangeError is inside. Check exchange_error() for null before using it.
    const UnifiedRestClientError plain = Error("boom");
    EXPECT_EQ(plain.kind(), UnifiedRestClientError::Kind::Exchange);
    EXPECT_EQ(plain.exchange_error(), nullptr);

    const UnifiedRestClientError serde = vx_core::json::Error("missing field `x`", 1, 5);
    EXPECT_EQ(to_string(serde), "An error occurred while parsing the response from the exchange's rest API: "
                                "missing field `x` at line 1 column 5");
    EXPECT_EQ(debug_string(serde), R"(SerDe(Error("missing field `x`", line: 1, column: 5)))");
}

// An error type local to this file, so WebsocketError's header cannot know it. It shows that a
// stream client's own type can travel inside the wrapper.
struct ClientFailure {
    std::string what;
};
std::string to_string(const ClientFailure& f) { return "Failed to establish websocket connection to '" + f.what + "'"; }

} // namespace

// A specialisation of a fmt template has to stand in a namespace that encloses fmt, so the unnamed
// namespace is closed here and reopened afterwards. ClientFailure stays reachable by its plain
// name.
template <>
struct fmt::formatter<ClientFailure> : vx_core::utils::DisplayDebugFormatter<ClientFailure> {};

namespace {

// The source decides the prefix: a plain Error becomes "Unknown", a JSON error becomes
// "Serialization error", and a client error keeps its full text behind "Websocket client".
TEST(WebsocketError, DisplayTexts) {
    struct Case {
        WebsocketError error;
        std::string_view text;
    };
    const Case cases[] = {
        {WebsocketError::invalid_message(), "Received a non-text message from the websocket stream"},
        {WebsocketError::invalid_params("depth"), "Invalid params: depth"},
        {WebsocketError::initial_base_url("no host"), "Failed to construct base url: no host"},
        {WebsocketError(Error("odd")), "Unknown: odd"},
        {WebsocketError(vx_core::json::Error("eof", 2, 3)), "Serialization error: eof at line 2 column 3"},
        {WebsocketError::websocket_client(ClientFailure{"wss://x"}),
         "Websocket client: Failed to establish websocket connection to 'wss://x'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
    }
    // The expected text is taken from the error code itself because the system's wording for a
    // reset connection differs between platforms.
    const auto transport = WebsocketError::websocket(boost::asio::error::connection_reset);
    EXPECT_EQ(to_string(transport), "Websocket error: " + boost::system::error_code(boost::asio::error::connection_reset).message());
    EXPECT_EQ(debug_string(WebsocketError::invalid_message()), "InvalidMessage");

    // The stream client's own error comes back out unchanged.
    const auto client = WebsocketError::websocket_client(ClientFailure{"wss://y"});
    ASSERT_NE(client.error()->downcast<ClientFailure>(), nullptr);
    EXPECT_EQ(client.error()->downcast<ClientFailure>()->what, "wss://y");
}

// Prefixes stack from the outside in: "503" first gets the REST client prefix, then the market
// data one. The ticker error names the exchange by its enumerator spelling, ZoomexLinear.
TEST(MarketDataError, DisplayTexts) {
    EXPECT_EQ(to_string(market_data::MarketDataError::stream_reader(Error("closed"))),
              "Failed to acquire stream reader: closed");
    EXPECT_EQ(to_string(market_data::MarketDataError(UnifiedRestClientError(Error("503")))),
              "Failed to interact with rest client: An error occurred while calling the exchange's rest API: 503");
    EXPECT_EQ(to_string(market_data::unsupported_ticker(entities::Exchange::ZoomexLinear)),
              "Unknown error: Unified ticker is not supported in this exchange : ZoomexLinear");
    EXPECT_EQ(to_string(listener::UnifiedOrderListenerError(Error("eof"))), "Failed to acquire stream reader: eof");
}

} // namespace
