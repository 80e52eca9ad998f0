#pragma once

// Shared pieces of the stream client tests: venue builders with a real
// acknowledgement, a way to run engine coroutines from a test thread, and an
// in-memory transport for the cases a real socket cannot force.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::client::ws::testing {

namespace asio = boost::asio;
using messages::SubscriptionMessage;
using models::Frame;

// A venue whose requests are "sub:<topic>" and "unsub:<topic>" and whose
// acknowledgements are "ack:" followed by the request. Its login is
// `login` when set; its heartbeat frame is "hb".
struct TestBuilder {
    std::string endpoint;
    std::optional<std::string> login;
    std::string signature; // appended to every request, like a venue's signed request; never in the answer

    asio::awaitable<std::expected<std::string, utils::Error>> build_endpoint() const { co_return endpoint; }
    std::expected<std::optional<Frame>, utils::Error> build_auth() const {
        if (!login)
            return std::optional<Frame>();
        return std::optional<Frame>(Frame::text(*login));
    }
    std::optional<Frame> build_heartbeat() const { return Frame::text("hb"); }
    std::expected<Frame, utils::Error> build_subscription(const SubscriptionMessage& s) const {
        return Frame::text("sub:" + s.topic + signature);
    }
    std::expected<Frame, utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return Frame::text("unsub:" + s.topic + signature);
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return frame.payload() == "ack:sub:" + s.topic;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return frame.payload() == "ack:unsub:" + s.topic;
    }
};

// The same venue with a login that it answers with "login-ok".
struct LoginBuilder : TestBuilder {
    bool verify_auth(const Frame& frame) const { return frame.payload() == "login-ok"; }
};

static_assert(messages::MessageBuilder<TestBuilder>);
static_assert(!messages::ConfirmsLogin<TestBuilder>);
static_assert(messages::ConfirmsLogin<LoginBuilder>);

inline SubscriptionMessage topic(std::string name) { return SubscriptionMessage{std::move(name), {"BTC", "USDT"}, {}}; }

// Every record of the test program. Tasks of earlier tests may still log while
// later tests run, so the capture lives for the whole program and tests look
// for lines that carry their own client name.
inline vx_core::log::CaptureSink& log_records() {
    static auto* capture = new vx_core::log::ScopedCapture(vx_core::log::LevelFilter::Trace);
    return capture->sink();
}

inline std::size_t count_lines(std::string_view needle) { return log_records().find(needle).size(); }

// Runs an engine coroutine and waits for it from the test thread.
template <typename T>
T run(asio::awaitable<T> work, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // use_future needs a default-constructible result.
    auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> { co_return co_await std::move(inner); };
    auto done = asio::co_spawn(runtime::executor(), wrapped(std::move(work)), asio::use_future);
    if (done.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("engine coroutine did not finish in time");
    return std::move(*done.get());
}

// Connection-level events a test scripts for one in-memory link.
class FakeLink {
public:
    using Item = std::expected<Frame, detail::IoError>;

    FakeLink() {
        auto [tx, rx] = sync::mpsc::unbounded_channel<Item>();
        to_client_.emplace(std::move(tx));
        from_test_.emplace(std::move(rx));
    }

    // A frame for the client to read; pings and pongs reach its observer.
    void push(Frame frame) { (void)to_client_->send(Item(std::move(frame))); }
    void fail_read(detail::IoError error) { (void)to_client_->send(Item(std::unexpected(error))); }
    // The next `count` writes fail as if the link had gone.
    void fail_writes(int count) { failing_writes_ = count; }

    std::vector<Frame> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    friend class FakeConnection;

    sync::mpsc::Receiver<Item>& reads() { return *from_test_; }
    bool take_write_failure() {
        int left = failing_writes_.load();
        while (left > 0) {
            if (failing_writes_.compare_exchange_weak(left, left - 1))
                return true;
        }
        return false;
    }
    void record(Frame frame) {
        std::lock_guard lock(mutex_);
        written_.push_back(std::move(frame));
    }

    std::optional<sync::mpsc::UnboundedSender<Item>> to_client_;
    std::optional<sync::mpsc::Receiver<Item>> from_test_;
    std::atomic<int> failing_writes_{0};
    mutable std::mutex mutex_;
    std::vector<Frame> written_;
};

class FakeConnection final : public detail::Connection {
public:
    explicit FakeConnection(std::shared_ptr<FakeLink> link) : link_(std::move(link)) {}

    asio::awaitable<std::expected<Frame, detail::IoError>> read() override {
        for (;;) {
            if (aborted_)
                co_return std::unexpected(detail::IoError{asio::error::operation_aborted, true});
            auto [error, item] = co_await link_->reads().recv(asio::as_tuple(asio::use_awaitable));
            if (aborted_ || error || !item)
                co_return std::unexpected(detail::IoError{asio::error::operation_aborted, true});
            if (*item && ((*item)->is_ping() || (*item)->is_pong())) {
                observe_control(**item);
                continue;
            }
            co_return std::move(*item);
        }
    }
    asio::awaitable<std::expected<void, detail::IoError>> write(Frame frame) override {
        if (aborted_ || link_->take_write_failure())
            co_return std::unexpected(detail::IoError{asio::error::connection_reset, true});
        link_->record(std::move(frame));
        co_return std::expected<void, detail::IoError>();
    }
    asio::awaitable<std::expected<void, detail::IoError>> close() override {
        link_->record(Frame::close());
        co_return std::expected<void, detail::IoError>();
    }
    void abort() noexcept override {
        aborted_ = true;
        // Wakes a read that waits.
        link_->fail_read(detail::IoError{asio::error::operation_aborted, true});
    }

private:
    std::shared_ptr<FakeLink> link_;
    bool aborted_ = false;
};

// Hands out a fresh FakeLink per connection and remembers them in order.
class FakeConnector final : public detail::Connector {
public:
    asio::awaitable<std::expected<std::unique_ptr<detail::Connection>, detail::IoError>> connect(
        const std::string&, asio::any_io_executor) override {
        auto link = std::make_shared<FakeLink>();
        link->fail_writes(next_link_failing_writes_.exchange(0));
        {
            std::lock_guard lock(mutex_);
            links_.push_back(link);
        }
        co_return std::unique_ptr<detail::Connection>(new FakeConnection(std::move(link)));
    }

    std::vector<std::shared_ptr<FakeLink>> links() const {
        std::lock_guard lock(mutex_);
        return links_;
    }

    // The first `count` writes of the next link fail as if it had gone.
    void fail_writes_of_next_link(int count) { next_link_failing_writes_ = count; }

private:
    std::atomic<int> next_link_failing_writes_{0};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeLink>> links_;
};

} // namespace vx_core::client::ws::testing
