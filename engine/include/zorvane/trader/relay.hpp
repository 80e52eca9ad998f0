#pragma once

// Subscriptions to a trader's channels. Each subscription gets its own
// channel and one detached relay task that copies every item the trader
// publishes after that moment into it. The relay ends at the first failure,
// logged at error level: the trader's channel closed or the relay fell more
// than a channel's capacity behind (receive failure), or the subscriber
// dropped every receiver (forward failure). Its channel then closes once the
// subscriber has read what was delivered; a trader's channel that failed
// fails it with the same reason.

#include <string_view>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "vx_core/log/log.hpp"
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

template <typename T>
Task<void> relay(vx_core::sync::broadcast::Receiver<T> source, vx_core::sync::broadcast::Sender<T> destination,
                 RelayTexts texts) {
    for (;;) {
        auto item = co_await source.recv();
        if (!item) {
            // A closed source is the trader going away with its run: the
            // normal end, not a failure worth an error line. One that failed
            // passes its reason on.
            auto why = item.error().is_closed() ? source.failure() : std::nullopt;
            if (why) {
                VX_ERROR(texts.target, fmt::runtime(texts.receive_failure), *why);
                destination.fail(std::move(*why));
            } else if (item.error().is_closed()) {
                VX_DEBUG(texts.target, fmt::runtime(texts.receive_failure), to_string(item.error()));
            } else {
                VX_ERROR(texts.target, fmt::runtime(texts.receive_failure), to_string(item.error()));
            }
            co_return;
        }
        if (auto sent = destination.send(std::move(*item)); !sent) {
            VX_ERROR(texts.target, fmt::runtime(texts.forward_failure), to_string(sent.error()));
            co_return;
        }
    }
}

// A new subscription to `trader_tx`'s channel, relayed on the caller's executor.
template <typename T>
Task<vx_core::sync::broadcast::Receiver<T>> subscribe_relayed(const vx_core::sync::broadcast::Sender<T>& trader_tx,
                                                               RelayTexts texts) {
    auto source = trader_tx.subscribe();
    auto [tx, rx] = vx_core::sync::broadcast::channel<T>(kChannelCapacity);
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::co_spawn(executor, relay<T>(std::move(source), std::move(tx), texts), boost::asio::detached);
    co_return std::move(rx);
}

} // namespace zorvane::trader
