#pragma once

// Subscriptions to a trader's channels. Each subscription gets its own
// channel and a relay that copies every item the trader publishes after that
// moment into it, in order. The relay ends at the first failure, logged at
// error level: the trader's channel closed or the relay fell more than a
// channel's capacity behind (receive failure), or the subscriber dropped
// every receiver (forward failure). Its channel then closes once the
// subscriber has read what was delivered; a trader's channel that failed
// fails it with the same reason.
//
// The relay watches the trader's channel rather than waiting on it: an item
// published on the relay's own serial executor (the run's lane, where the
// trader's streams run) is copied on within the publisher's send, with no
// task woken in between; one published elsewhere is copied on from a turn
// posted to that executor, as a waiting task would be.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "zorvane/error.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::trader {

// The log target and the two failure texts of one relay; each text has one
// "{}" for the channel error's text.
struct RelayTexts {
    std::string_view target;
    std::string_view receive_failure;
    std::string_view forward_failure;
};

namespace detail {

template <typename T>
class Relay : public std::enable_shared_from_this<Relay<T>> {
public:
    Relay(vx_core::sync::broadcast::Receiver<T> source, vx_core::sync::broadcast::Sender<T> destination,
          RelayTexts texts, boost::asio::any_io_executor executor)
        : source_(std::move(source)), destination_(std::move(destination)), texts_(texts),
          executor_(std::move(executor)) {}

    // Until it ends, the trader's channel holds the relay through the watch
    // (and the relay knows the watch only by a weak reference).
    void start() {
        auto watch = source_->watch([self = this->shared_from_this()] { self->ready(); });
        if (source_)
            watch_ = watch;
        ready(); // what came between the subscription and the watch
    }

private:
    // Any thread, after a send or the channel's end.
    void ready() {
        if (vx_core::runtime::runs_here(executor_)) {
            pump();
            return;
        }
        if (!scheduled_.exchange(true, std::memory_order_acq_rel))
            boost::asio::post(executor_, [self = this->shared_from_this()] {
                self->scheduled_.store(false, std::memory_order_release);
                self->pump();
            });
    }

    // On the executor: everything the trader's channel holds for the relay.
    // A pump started from a send of its own forwards is taken up by the pump
    // under way.
    void pump() {
        if (!source_ || pumping_)
            return;
        pumping_ = true;
        while (source_) {
            auto item = source_->try_recv();
            if (item) {
                if (auto sent = destination_->send(std::move(*item)); !sent) {
                    VX_ERROR(texts_.target, fmt::runtime(texts_.forward_failure), to_string(sent.error()));
                    end();
                }
                continue;
            }
            if (item.error().is_empty())
                break;
            // A closed source is the trader going away with its run: the
            // normal end, not a failure worth an error line. One that failed
            // passes its reason on.
            if (item.error().is_closed()) {
                if (auto why = source_->failure()) {
                    VX_ERROR(texts_.target, fmt::runtime(texts_.receive_failure), *why);
                    destination_->fail(std::move(*why));
                } else {
                    VX_DEBUG(texts_.target, fmt::runtime(texts_.receive_failure), to_string(item.error()));
                }
            } else {
                VX_ERROR(texts_.target, fmt::runtime(texts_.receive_failure), to_string(item.error()));
            }
            end();
        }
        pumping_ = false;
    }

    // Lets go of both channels (and the trader's channel of the relay).
    void end() {
        if (auto watch = watch_.lock())
            source_->unwatch(watch);
        watch_.reset();
        source_.reset();
        destination_.reset();
    }

    // Reset when the relay ends; on the executor only.
    std::optional<vx_core::sync::broadcast::Receiver<T>> source_;
    std::optional<vx_core::sync::broadcast::Sender<T>> destination_;
    RelayTexts texts_;
    boost::asio::any_io_executor executor_;
    std::weak_ptr<const std::function<void()>> watch_;
    bool pumping_ = false;
    std::atomic<bool> scheduled_{false};
};

} // namespace detail

// A new subscription to `trader_tx`'s channel, relayed on the caller's
// executor (in its serial form).
template <typename T>
Task<vx_core::sync::broadcast::Receiver<T>> subscribe_relayed(const vx_core::sync::broadcast::Sender<T>& trader_tx,
                                                               RelayTexts texts) {
    auto source = trader_tx.subscribe();
    auto [tx, rx] = vx_core::sync::broadcast::channel<T>(kChannelCapacity);
    auto executor = vx_core::runtime::serial_executor(co_await boost::asio::this_coro::executor);
    const bool here = vx_core::runtime::runs_here(executor);
    auto relay = std::make_shared<detail::Relay<T>>(std::move(source), std::move(tx), texts, executor);
    if (here)
        relay->start();
    else
        boost::asio::post(executor, [relay] { relay->start(); });
    co_return std::move(rx);
}

} // namespace zorvane::trader
