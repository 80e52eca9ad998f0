#pragma once

// The kit's stream client: one connection of a venue (the generic stream
// client over the market's message builder) shared by every stream of a
// connector, with the topics counted by their users.
//
//   auto shared = kit::stream::StreamClient<Builder>::wrap(std::move(ws_client));
//   auto lease = co_await shared->acquire({order_topic});   // subscribes on first use
//   ...
//   co_await lease->release();                              // unsubscribes on last use
//
// A topic is subscribed when its first user asks for it and unsubscribed
// when its last user goes, so dropping one of two listeners of a topic
// leaves the other's stream running. Topics are told apart by what goes on
// the wire (the builder's topic text): two requests that differ only in
// parameters the wire does not carry share one subscription, which the venue
// would otherwise refuse as already made. Subscribes and unsubscribes of one
// client run one after the other, so a topic is never half-subscribed for a
// second user.

#include <cstddef>
#include <expected>
#include <mutex>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/client/ws/exchange_client.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/continuation.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/sync/watch.hpp"

namespace vx_exchanges::kit::stream {

using vx_core::client::ws::exchange_client::ExchangeClient;
using vx_core::client::ws::exchange_client::ExchangeClientError;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

// The topic text a builder sends for a subscription ("orderbook.50.BTCUSDT");
// frames are routed to streams by it.
template <typename B>
concept NamesTopics = requires(const B& builder, const SubscriptionMessage& s) {
    { builder.topic_text(s) } -> std::same_as<std::string>;
};

template <typename MB>
    requires NamesTopics<MB>
class StreamClient;

// The topics one stream holds on its client. Released explicitly by the
// stream's task when its consumer goes; a lease dropped unreleased (a task
// ended by the runtime's shutdown) gives its counts back without sending.
template <typename MB>
class TopicLease {
public:
    TopicLease(std::shared_ptr<StreamClient<MB>> owner, std::vector<SubscriptionMessage> topics)
        : owner_(std::move(owner)), topics_(std::move(topics)) {}
    TopicLease(TopicLease&&) noexcept = default;
    TopicLease& operator=(TopicLease&&) noexcept = default;
    TopicLease(const TopicLease&) = delete;
    TopicLease& operator=(const TopicLease&) = delete;
    ~TopicLease() {
        if (owner_)
            owner_->forget(topics_);
    }

    const std::vector<SubscriptionMessage>& topics() const noexcept { return topics_; }

    // Unsubscribes the topics this lease was the last user of. The first
    // failure is returned; the counts are given back whatever happens.
    boost::asio::awaitable<std::expected<void, ExchangeClientError>> release() {
        auto owner = std::move(owner_);
        if (!owner)
            co_return std::expected<void, ExchangeClientError>();
        auto released = co_await owner->release(topics_);
        co_return released;
    }

private:
    std::shared_ptr<StreamClient<MB>> owner_;
    std::vector<SubscriptionMessage> topics_;
};

template <typename MB>
    requires NamesTopics<MB>
class StreamClient : public std::enable_shared_from_this<StreamClient<MB>> {
public:
    using WsClient = ExchangeClient<MB>;
    using Result = std::expected<void, ExchangeClientError>;

    static std::shared_ptr<StreamClient> wrap(std::shared_ptr<WsClient> client) {
        return std::shared_ptr<StreamClient>(new StreamClient(std::move(client)));
    }

    // Counts one more user of each topic and subscribes those that had none.
    // On failure nothing stays counted or subscribed for this call.
    boost::asio::awaitable<std::expected<TopicLease<MB>, ExchangeClientError>> acquire(
        std::vector<SubscriptionMessage> topics) {
        co_await lock();
        std::vector<SubscriptionMessage> taken;
        std::optional<ExchangeClientError> failure;
        for (const auto& topic : topics) {
            const std::string text = builder().topic_text(topic);
            if (users(topic) == 0) {
                auto subscribed = co_await client_->subscribe(std::span<const SubscriptionMessage>(&topic, 1));
                if (!subscribed &&
                    subscribed.error().kind() != ExchangeClientError::Kind::TopicAlreadySubscribed) {
                    failure = std::move(subscribed.error());
                    break;
                }
            }
            {
                std::lock_guard guard(counts_mutex_);
                // The first user's request is the one the client holds.
                auto [held, fresh] = users_.try_emplace(text, Held{topic, 0});
                ++held->second.count;
            }
            taken.push_back(topic);
        }
        if (failure) {
            (void)co_await drop_users(taken);
            unlock();
            co_return std::unexpected(std::move(*failure));
        }
        unlock();
        co_return TopicLease<MB>(this->shared_from_this(), std::move(topics));
    }

    // A receiver of every frame of the connection from now on.
    vx_core::sync::broadcast_wait::Receiver<Frame> incoming() const { return client_->incoming(); }

    const std::shared_ptr<WsClient>& client() const noexcept { return client_; }
    // The connection's completed sessions (ExchangeClient::sessions): a
    // change after the first means it reconnected and resubscribed.
    vx_core::sync::watch::Receiver<std::uint64_t> sessions() const { return client_->sessions(); }
    // Why the connection's frames ended: its error, once it ended with one.
    std::string ended_text() const {
        auto failure = client_->failure();
        return failure ? vx_core::client::ws::exchange_client::to_string(*failure) : std::string("channel closed");
    }
    // The strand every task of this connection's streams runs on: a frame
    // goes from the venue task to the unified task without waking another
    // thread, and the connection's frames are handled one at a time anyway.
    const boost::asio::any_io_executor& executor() const noexcept { return executor_; }
    const std::string& name() const noexcept { return client_->name(); }
    const MB& builder() const noexcept { return client_->message_builder(); }

    // A lease of no topic: keeps the connection for a stream that subscribes
    // nothing (account events the connection gets unasked).
    TopicLease<MB> hold() { return TopicLease<MB>(this->shared_from_this(), {}); }

    // Keeps `companion` (a listen-key renewal, say) for as long as the
    // connection lives, which may be longer than the client that made it.
    void keep(std::shared_ptr<void> companion) {
        std::lock_guard guard(counts_mutex_);
        companions_.push_back(std::move(companion));
    }

    // How many streams hold the topic's wire topic now.
    std::size_t users(const SubscriptionMessage& topic) const {
        const std::string text = builder().topic_text(topic);
        std::lock_guard guard(counts_mutex_);
        auto found = users_.find(text);
        return found == users_.end() ? 0 : found->second.count;
    }

private:
    friend class TopicLease<MB>;

    explicit StreamClient(std::shared_ptr<WsClient> client)
        // Marked as continuation work: a wake-up from the connection's reader
        // stays on the waking worker instead of rousing another thread. Made
        // by a run's task, it runs on the run's lane, as its connection does.
        : client_(std::move(client)),
          executor_(vx_core::runtime::continuing_strand(vx_core::runtime::home_executor())) {
        auto [sender, receiver] = vx_core::sync::mpsc::channel<int>(1);
        gate_sender_.emplace(std::move(sender));
        gate_receiver_.emplace(std::move(receiver));
    }

    // One subscribe or unsubscribe sequence at a time: a one-slot channel is
    // the lock (taking the slot locks, emptying it unlocks).
    boost::asio::awaitable<void> lock() {
        auto sender = *gate_sender_;
        (void)co_await sender.send(0, boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    void unlock() { (void)gate_receiver_->try_recv(); }

    boost::asio::awaitable<Result> release(std::vector<SubscriptionMessage> topics) {
        co_await lock();
        auto released = co_await drop_users(topics);
        unlock();
        co_return released;
    }

    // Under the lock.
    boost::asio::awaitable<Result> drop_users(const std::vector<SubscriptionMessage>& topics) {
        Result result;
        for (const auto& topic : topics) {
            auto held = take_one(topic);
            if (!held)
                continue;
            auto unsubscribed = co_await client_->unsubscribe(std::span<const SubscriptionMessage>(&*held, 1));
            if (!unsubscribed && result)
                result = std::unexpected(std::move(unsubscribed.error()));
        }
        co_return result;
    }

    // The request the client holds for the topic, when this was its last user.
    std::optional<SubscriptionMessage> take_one(const SubscriptionMessage& topic) {
        const std::string text = builder().topic_text(topic);
        std::lock_guard guard(counts_mutex_);
        auto found = users_.find(text);
        if (found == users_.end())
            return std::nullopt;
        if (--found->second.count > 0)
            return std::nullopt;
        auto held = std::move(found->second.request);
        users_.erase(found);
        return held;
    }

    // A lease dropped without release: the counts go back; the topics stay
    // subscribed on the link, which is going away with the runtime anyway.
    void forget(const std::vector<SubscriptionMessage>& topics) {
        for (const auto& topic : topics)
            (void)take_one(topic);
    }

    struct Held {
        SubscriptionMessage request;
        std::size_t count = 0;
    };

    std::shared_ptr<WsClient> client_;
    std::vector<std::shared_ptr<void>> companions_;
    boost::asio::any_io_executor executor_;
    mutable std::mutex counts_mutex_;
    std::unordered_map<std::string, Held> users_; // by wire topic
    std::optional<vx_core::sync::mpsc::Sender<int>> gate_sender_;
    std::optional<vx_core::sync::mpsc::Receiver<int>> gate_receiver_;
};

} // namespace vx_exchanges::kit::stream
