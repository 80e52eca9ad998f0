// Withdrawing finished strategy orders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/engine_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/trader/common/clean_up.hpp"
#include "zorvane/trader/common/order_pool.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::CancelOrderRequest;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderRequest;
using entities::order::OrderSide;
using entities::order::OrderType;
using Kind = strategy::OrderState::Kind;

// A venue that records the cancellations it is asked for and refuses one.
// Each is answered only after the venue had a turn for anything else sent
// by then, and `events` tells "sent <id>" and "answered <id>" as they came.
class CancelRecorder final : public vx_core::domain::exchanges::rest_caller::UnifiedRestClient {
public:
    explicit CancelRecorder(std::string refused) : refused_(std::move(refused)) {}

    asio::awaitable<std::string> base_url() const override { co_return "https://cancel.test"; }
    std::string client_id() const override { return "cancel"; }
    Exchange exchange() const override { return Exchange::BybitLinear; }
    std::string debug_string() const override { return "CancelRecorder"; }

    RestResult<OrderResponse> unified_cancel_order(CancelOrderRequest request) const override {
        const std::string id = request.order_id.to_string();
        cancelled.push_back(id);
        stops.push_back(request.stop_order);
        events.push_back("sent " + id);
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        events.push_back("answered " + id);
        if (request.order_id.to_string() == refused_)
            co_return std::unexpected(UnifiedRestClientError(vx_core::utils::Error("order already gone")));
        co_return OrderResponse{Exchange::BybitLinear, ExchangeOrderId("x"), *request.order_id.client_order_id(), {}};
    }
    RestResult<OrderResponse> unified_create_order(OrderRequest) const override { co_return refuse(); }
    RestResult<OrderResponse> unified_replace_order(entities::order::ReplaceOrderRequest) const override {
        co_return refuse();
    }
    RestResult<void> unified_cancel_all_orders(entities::order::CancelAllOrdersRequest) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>> unified_get_open_orders(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<entities::position::UnifiedPosition>> unified_get_open_positions(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<std::vector<entities::balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>>, std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<SymbolInfoMap> unified_symbol_info(std::optional<CurrencyPair>,
                                                  std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }
    RestResult<entities::market::UnifiedOrderBook> unified_order_book_snapshot(CurrencyPair,
                                                                             std::optional<ExtraParams>) const override {
        co_return std::unexpected(refuse().error());
    }

    mutable std::vector<std::string> cancelled;
    mutable std::vector<bool> stops; // each cancel's stop_order
    mutable std::vector<std::string> events;

private:
    static std::expected<OrderResponse, UnifiedRestClientError> refuse() {
        return std::unexpected(UnifiedRestClientError(vx_core::utils::Error("not served")));
    }
    std::string refused_;
};

OrderRequest request(const std::string& client_id, const std::string& id, OrderType type = OrderType::limit()) {
    OrderRequest r;
    r.currency_pair = CurrencyPair("BTC", "USDT");
    r.side = OrderSide::Sell;
    r.order_type = type;
    r.quantity = 1;
    r.client_order_id = ClientOrderId(client_id);
    r.extra_params = ExtraParams{{"id", id}};
    return r;
}

class CleanUp : public ::testing::Test {
protected:
    // A strategy order closed by its take profit, with a second exit that never
    // filled and a stop loss still waiting in the book.
    void add_closed(const std::string& id) {
        strategy::OrderState st;
        st.kind = Kind::CloseFilled;
        st.entry_order.params = request(id + "-entry", id);
        st.opened_trades = {{id, 1, 100, minute(1), OrderSide::Buy}};
        st.exit_orders = {{request(id + "-tp", id)}, {request(id + "-tp2", id)}};
        st.closed_trades = {{id, ExchangeOrderId("x"), ClientOrderId(id + "-tp"), 1, 100, 110, minute(1), minute(2),
                             OrderSide::Sell}};
        s.order_pool.insert_or_assign(id, st);
        s.opened_trades.push_back(st.opened_trades[0]);
        s.closed_trades.push_back(st.closed_trades[0]);
        for (const char* suffix : {"-entry", "-tp", "-tp2", "-sl"})
            s.order_metadata.insert_or_assign(ClientOrderId(id + suffix), {id, ExchangeOrderId("x")});
        s.stop_orders[trader::StopKey{100, 90}].emplace_back(
            ClientOrderId(id + "-sl"), request(id + "-sl", id, OrderType::stop_market(entities::order::Direction::Down, 90)));
    }

    void add_open(const std::string& id) {
        strategy::OrderState st;
        st.kind = Kind::OpenFilled;
        st.entry_order.params = request(id + "-entry", id);
        st.opened_trades = {{id, 1, 100, minute(1), OrderSide::Buy}};
        s.order_pool.insert_or_assign(id, st);
        s.opened_trades.push_back(st.opened_trades[0]);
        s.order_metadata.insert_or_assign(ClientOrderId(id + "-entry"), {id, ExchangeOrderId("x")});
        s.stop_orders[trader::StopKey{100, 80}].emplace_back(
            ClientOrderId(id + "-sl"), request(id + "-sl", id, OrderType::stop_market(entities::order::Direction::Down, 80)));
    }

    Runner run;
    trader::TraderState s;
};

TEST_F(CleanUp, PoolWithoutFinishedOrdersIsLeftAlone) {
    add_open("a");
    const trader::TraderState before = s;
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(trader::common::remove_completed_from_order_pool_unsent(s));
    EXPECT_TRUE(s.order_pool == before.order_pool);
    EXPECT_EQ(s.stop_orders.size(), before.stop_orders.size());
    EXPECT_TRUE(capture->records().empty());
}

TEST_F(CleanUp, CancelsWhatStillRestsOfAFinishedOrder) {
    add_closed("a");
    s.current_entry_order = strategy::OrderParams{"a"};
    const auto cancels = trader::common::withdraw_completed_order(s, "a");
    ASSERT_TRUE(cancels);
    std::vector<std::string> named;
    for (const CancelOrderRequest& c : *cancels) {
        named.push_back(c.order_id.to_string());
        EXPECT_EQ(c.currency_pair, CurrencyPair("BTC", "USDT"));
    }
    // The filled take profit is not cancelled; the other exit first, then the stop.
    EXPECT_EQ(named, (std::vector<std::string>{"a-tp2", "a-sl"}));
    EXPECT_TRUE(s.order_pool.empty());
    EXPECT_TRUE(s.order_metadata.empty());
    EXPECT_TRUE(s.stop_orders.empty()); // the emptied price key goes too
    EXPECT_TRUE(s.opened_trades.empty());
    EXPECT_EQ(s.closed_trades.size(), 1u); // published trades stay
    EXPECT_FALSE(s.current_entry_order);
}

TEST_F(CleanUp, RemovesEveryFinishedOrderAndKeepsTheRest) {
    add_closed("a");
    add_open("b");
    add_closed("c");
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(trader::common::remove_completed_from_order_pool_unsent(s));
    ASSERT_EQ(s.order_pool.size(), 1u);
    EXPECT_TRUE(s.order_pool.contains("b"));
    ASSERT_EQ(s.stop_orders.size(), 1u);
    EXPECT_EQ(s.stop_orders.begin()->first, (trader::StopKey{100, 80}));
    EXPECT_EQ(s.opened_trades.size(), 1u);
    EXPECT_TRUE(capture->contains(
        "[COMPLETE_TRADE] Removed order \"a\" and its corresponding stop orders from the order pool"));
    EXPECT_TRUE(capture->contains(
        "[COMPLETE_TRADE] Removed order \"c\" and its corresponding stop orders from the order pool"));
    EXPECT_EQ(capture->find("[COMPLETE_TRADE]").size(), 2u);
}

TEST_F(CleanUp, SendsCancellationsThroughTheRestClientAndGoesOnAfterAFailure) {
    add_closed("a");
    auto rest = std::make_shared<CancelRecorder>("a-tp2");
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(run(trader::common::remove_completed_from_order_pool(s, rest)));
    EXPECT_EQ(rest->cancelled, (std::vector<std::string>{"a-tp2", "a-sl"}));
    EXPECT_TRUE(capture->contains(
        "Failed to cancel order a-tp2: An error occurred while calling the exchange's rest API: order already gone"));
    EXPECT_TRUE(capture->contains("[CANCELLED_ORDER] Cancelled exit order: OrderResponse"));
    EXPECT_TRUE(capture->contains("[COMPLETE_TRADE] Removed order \"a\""));
    EXPECT_TRUE(s.order_pool.empty());
}

// The cancels of every finished order go out together: all are sent before
// any is answered, each saying whether it cancels a stop.
TEST_F(CleanUp, TheCancelsOfEveryFinishedOrderGoOutTogether) {
    add_closed("a");
    add_open("b");
    add_closed("c");
    auto rest = std::make_shared<CancelRecorder>("c-sl");
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(run(trader::common::remove_completed_from_order_pool(s, rest)));
    const std::vector<std::string> cancelled{"a-tp2", "a-sl", "c-tp2", "c-sl"};
    EXPECT_EQ(rest->cancelled, cancelled);
    EXPECT_EQ(rest->stops, (std::vector<bool>{false, true, false, true}));
    ASSERT_EQ(rest->events.size(), 2 * cancelled.size());
    for (std::size_t i = 0; i < cancelled.size(); ++i) {
        EXPECT_EQ(rest->events[i], "sent " + cancelled[i]);
        EXPECT_TRUE(rest->events[cancelled.size() + i].starts_with("answered ")) << rest->events[cancelled.size() + i];
    }
    // The one refused is logged by itself, naming it; the others went through.
    const auto failed = capture->find("Failed to cancel order");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].text,
              "Failed to cancel order c-sl: An error occurred while calling the exchange's rest API: order already gone");
    EXPECT_EQ(capture->find("[CANCELLED_ORDER] Cancelled exit order").size(), 3u);
    EXPECT_EQ(capture->find("[COMPLETE_TRADE]").size(), 2u);
    ASSERT_EQ(s.order_pool.size(), 1u);
    EXPECT_TRUE(s.order_pool.contains("b"));
}

// An exit whose cancel the venue already took (a close cancels the exits
// before it sends its market order) is not cancelled a second time.
TEST_F(CleanUp, AnExitWhoseCancelWasTakenIsNotCancelledAgain) {
    add_closed("a");
    for (auto& exit : s.order_pool.find("a")->exit_orders)
        exit.cancel_sent = exit.params.client_order_id == ClientOrderId("a-tp2");
    auto rest = std::make_shared<CancelRecorder>("none");
    ASSERT_TRUE(run(trader::common::remove_completed_from_order_pool(s, rest)));
    EXPECT_EQ(rest->cancelled, (std::vector<std::string>{"a-sl"}));
    EXPECT_TRUE(s.order_pool.empty());
}

TEST_F(CleanUp, LaterUpdatesOfARemovedOrderAreUnknown) {
    add_closed("a");
    s.wallet_balances = {{1'000.0, minute(0)}};
    s.available_balances = {{1'000.0, minute(0)}};
    ASSERT_TRUE(trader::common::remove_completed_from_order_pool_unsent(s));
    UnifiedOrderUpdate late;
    late.order_type = OrderType::limit();
    late.client_order_id = "a-tp2";
    late.status = entities::order::OrderStatus::Filled;
    auto [opened_tx, opened_rx] = vx_core::sync::broadcast::channel<trader::trade::OpenedTrade>(4);
    auto [closed_tx, closed_rx] = vx_core::sync::broadcast::channel<trader::trade::ClosedTrade>(4);
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(trader::common::handle_order_pool_update(s, late, opened_tx, closed_tx));
    EXPECT_TRUE(s.order_pool.empty());
    EXPECT_TRUE(capture->contains("Received order update for an unknown or removed order: client order id a-tp2, "
                                  "exchange order id , status Filled"));
}

TEST_F(CleanUp, BrokenInvariantsAreReported) {
    add_closed("a");
    s.order_pool.find("a")->exit_orders[1].params.client_order_id.reset();
    EXPECT_EQ(trader::common::withdraw_completed_order(s, "a").error().message(), "exit order must have client_order_id");

    s = {};
    add_closed("b");
    s.stop_orders.begin()->second[0].second.extra_params->erase("id");
    EXPECT_EQ(trader::common::withdraw_completed_order(s, "b").error().message(),
              "OrderRequest must have 'id' in their extra_params");

    s = {};
    add_closed("c");
    s.stop_orders.begin()->second[0].second.extra_params.reset();
    EXPECT_EQ(trader::common::withdraw_completed_order(s, "c").error().message(), "OrderRequest must have extra_params");
}

} // namespace
