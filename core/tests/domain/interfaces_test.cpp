/*
 * Runs the UnifiedRestClient interface through a small in-memory connector and checks the
 * compile-time hooks against minimal types. The run-time test queues coroutines on one io_context,
 * lets several threads drain it, joins them and only then reads the counters. That order matters:
 * run() returns as soon as no work is left, so the tasks must be queued before the threads start.
 * The static assertions at the end take effect when the file is compiled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"
#include "vx_core/domain/exchanges/market_data/market_data.hpp"
#include "vx_core/domain/exchanges/market_data/unified_market_data.hpp"
#include "vx_core/domain/exchanges/rest_caller/error_handler.hpp"
#include "vx_core/domain/exchanges/rest_caller/headers_builder.hpp"
#include "vx_core/domain/exchanges/rest_caller/rest_client.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/domain/exchanges/ws_caller/message_builder.hpp"

namespace {

namespace asio = boost::asio;
using namespace vx_core::domain::exchanges;
using namespace vx_core::domain::exchanges::entities;
using namespace vx_core::domain::exchanges::entities::order;
using rest_caller::OrderResponse;
using rest_caller::RestResult;
using rest_caller::UnifiedRestClientError;
using vx_core::utils::Error;

// A venue connector as the engine sees it: the answers hop onto the
// connector's own executor, as a real network call would.
class EchoRestClient final : public rest_caller::UnifiedRestClient {
public:
    // The executor refers to its io_context, which must therefore outlive the client. The test
    // ensures this by declaring io before the client.
    explicit EchoRestClient(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    asio::awaitable<std::string> base_url() const override { co_return "https://venue.test"; }
    std::string client_id() const override { return "echo"; }
    Exchange exchange() const override { return Exchange::BybitLinear; }
    std::string debug_string() const override { return "EchoRestClient"; }

    // The request is taken by value so that it lives in the coroutine frame. A reference could
    // dangle once the coroutine suspends at the post below and the caller's object is gone.
    RestResult<OrderResponse> unified_create_order(OrderRequest request) const override {
        // Suspends here and resumes through the executor, possibly on another thread that is
        // running the io_context. Everything after this line can run at the same time as other
        // calls.
        co_await asio::post(executor_, asio::use_awaitable);
        // Counted before the id check, so refused orders are included in calls().
        calls_.fetch_add(1);
        // A missing client id is refused with an ExchangeError carrying code 10001, which the test
        // looks for. Otherwise the id is echoed with a prefix: "c5" comes back as exchange order
        // id "x-c5".
        if (!request.client_order_id)
            co_return std::unexpected(UnifiedRestClientError(
                common::ExchangeError(common::ExchangeErrorKind::InvalidOrder, "no client id", 10001)));
        co_return OrderResponse{Exchange::BybitLinear, ExchangeOrderId("x-" + request.client_order_id->value),
                                *request.client_order_id, boost::json::value()};
    }
    RestResult<OrderResponse> unified_replace_order(ReplaceOrderRequest) const override {
        co_return std::unexpected(UnifiedRestClientError(Error("unsupported")));
    }
    RestResult<OrderResponse> unified_cancel_order(CancelOrderRequest) const override {
        co_return std::unexpected(UnifiedRestClientError(Error("unsupported")));
    }
    // There is no payload for void, so a default-constructed result stands for success.
    RestResult<void> unified_cancel_all_orders(CancelAllOrdersRequest) const override { co_return RestResult<void>::value_type(); }
    // This and the queries below succeed with an empty container, which is a different answer from
    // an error.
    RestResult<std::vector<rest_caller::UnifiedGetOrder>> unified_get_open_orders(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::vector<rest_caller::UnifiedGetOrder>{};
    }
    RestResult<std::vector<position::UnifiedPosition>> unified_get_open_positions(
        std::optional<CurrencyPair>, std::optional<ExtraParams>) const override {
        co_return std::vector<position::UnifiedPosition>{};
    }
    RestResult<std::vector<balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>>, std::optional<ExtraParams>) const override {
        co_return std::vector<balance::UnifiedBalance>{};
    }
    RestResult<SymbolInfoMap> unified_symbol_info(std::optional<CurrencyPair>,
                                                  std::optional<ExtraParams>) const override {
        co_return SymbolInfoMap{};
    }
    RestResult<market::UnifiedOrderBook> unified_order_book_snapshot(CurrencyPair,
                                                                     std::optional<ExtraParams>) const override {
        co_return market::UnifiedOrderBook{};
    }

    // Not part of the UnifiedRestClient interface, so the test has to cast down to reach it.
    int calls() const { return calls_.load(); }

private:
    asio::any_io_executor executor_;
    // mutable because the const unified_create_order increments it, and atomic because several
    // threads may do so at once.
    mutable std::atomic<int> calls_{0};
};

// Every fourth task, i = 0, 4, ... 60, sends no client id. Of 64 tasks, 16 must be refused and 48
// must succeed.
TEST(UnifiedRestClient, CalledFromManyTasksAtOnce) {
    asio::io_context io;
    // Held as pointer to const, so tasks can call const methods only. Each task captures its own
    // copy of the shared pointer.
    const std::shared_ptr<const rest_caller::UnifiedRestClient> client =
        std::make_shared<EchoRestClient>(io.get_executor());
    constexpr int kTasks = 64;
    // The tasks hold references to both counters, so these must stay alive until the threads have
    // been joined.
    std::atomic<int> ok{0};
    std::atomic<int> refused{0};
    for (int i = 0; i < kTasks; ++i) {
        // Only queues the task; nothing runs until a thread calls run(). co_spawn keeps the lambda
        // object alive until the coroutine ends, which is needed because the captures live in the
        // lambda and not in the coroutine frame.
        asio::co_spawn(
            io,
            [client, i, &ok, &refused]() -> asio::awaitable<void> {
                OrderRequest request;
                request.currency_pair = CurrencyPair("BTC", "USDT");
                if (i % 4 != 0)
                    request.client_order_id = ClientOrderId("c" + std::to_string(i));
                const auto response = co_await client->unified_create_order(std::move(request));
                // Success counts only if the reply carries this task's own number, so answers
                // swapped between tasks would lower the total. An outcome that fits neither branch
                // is counted nowhere and shows up in the sums below.
                if (response && response->exchange_order_id.value == "x-c" + std::to_string(i))
                    ++ok;
                else if (!response && response.error().exchange_error() &&
                         response.error().exchange_error()->code() == 10001)
                    ++refused;
            },
            asio::detached);
    }
    // All four threads serve the same io_context. Each run() returns once no work is outstanding,
    // so the joins need no explicit stop and also guarantee that the tasks have finished.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&io] { io.run(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok.load(), kTasks - kTasks / 4);
    EXPECT_EQ(refused.load(), kTasks / 4);
    // The downcast is valid because the object was created as an EchoRestClient above.
    EXPECT_EQ(static_cast<const EchoRestClient&>(*client).calls(), kTasks);
}

// The compile-time hooks, checked against minimal venue types.
struct Request {
    std::string body;
};
struct Reply {
    int status = 0;
};
struct Frame {
    std::string text;
};
struct Subscription {
    std::string topic;
};

// Passes the request through unchanged; what counts is the signature, with a failure travelling in
// the expected.
struct SignedHeaders {
    std::expected<Request, Error> add_headers(Request request) const { return request; }
};
struct StatusErrors {
    // An empty result means no error. Statuses from 400 up become an Unknown error with the number
    // as its message, so 404 gives "404" and 399 gives nothing.
    std::optional<common::ExchangeError> check_error(const Reply& reply) const {
        if (reply.status < 400)
            return std::nullopt;
        return common::ExchangeError{common::ExchangeErrorKind::Unknown, std::to_string(reply.status), std::nullopt};
    }
};
struct VenueMessages {
    asio::awaitable<std::expected<std::string, Error>> build_endpoint() const { co_return "wss://x"; }
    // Two layers with different meanings: the expected reports a failure to build the frame, and
    // the empty optional inside a successful result says there is no authentication frame to send.
    std::expected<std::optional<Frame>, Error> build_auth() const { return std::nullopt; }
    std::optional<Frame> build_heartbeat() const { return Frame{"ping"}; }
    std::expected<Frame, Error> build_subscription(const Subscription& s) const { return Frame{s.topic}; }
    std::expected<Frame, Error> build_unsubscription(const Subscription& s) const { return Frame{s.topic}; }
    // A frame confirms a subscription when its text equals the topic, which is also what
    // build_subscription puts into the frame it sends.
    bool verify_subscription(const Subscription& s, const Frame& f) const { return f.text == s.topic; }
    bool verify_unsubscription(const Subscription& s, const Frame& f) const { return f.text == s.topic; }
};

// Each concept is checked both ways, since a concept that accepted every type would pass the
// positive assertions alone.
static_assert(rest_caller::HeadersBuilder<SignedHeaders, Request>);
static_assert(!rest_caller::HeadersBuilder<StatusErrors, Request>);
static_assert(rest_caller::ErrorHandler<StatusErrors, Reply>);
static_assert(!rest_caller::ErrorHandler<SignedHeaders, Reply>);
static_assert(ws_caller::MessageBuilder<VenueMessages, Subscription, Frame>);
static_assert(!ws_caller::MessageBuilder<SignedHeaders, Subscription, Frame>);
// Deriving from the virtual UnifiedRestClient does not satisfy the RestClient concept; the two are
// separate contracts.
static_assert(!rest_caller::RestClient<EchoRestClient>);

} // namespace
