#pragma once

// The body of book_task<Book>, included where a market's public client is
// instantiated.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "binance/common/ws/order_book.hpp"

namespace vx_exchanges::binance::ws {


template <typename Book>
boost::asio::awaitable<void> book_task(std::string name, std::string_view target, BookRule rule,
                                       SnapshotRequest snapshot, vx_core::sync::mpsc::Receiver<Book> in,
                                       vx_core::sync::mpsc::UnboundedSender<Book> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    constexpr auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);
    BookSync sync(rule);
    const auto forward = [&](Book record) {
        if (!out.send(std::move(record))) {
            VX_ERROR(target, "[{}]: Failed to forward order book response to downstream receivers: {}", name,
                     kit::stream::kClosedChannelText);
            return false;
        }
        return true;
    };
    while (!out.is_closed()) {
        auto next = co_await (in.recv(nothrow) || out.closed(nothrow));
        if (next.index() == 1)
            break;
        auto& [error, received] = std::get<0>(next);
        if (error)
            continue;
        if (!received) {
            VX_ERROR(target, "[{}]: Failed to receive order book response from websocket stream with error {}", name,
                     kit::stream::kEndedBroadcastText);
            break;
        }
        auto& update = *received;
        auto step = sync.judge(update.symbol, ids_of(update));
        if (step == BookSync::Step::NeedSnapshot) {
            VX_INFO(target, "[{}]: Downloading order book snapshot with depth 1000", name);
            auto taken = co_await (snapshot(update.symbol) || out.closed(nothrow));
            if (taken.index() == 1)
                break;
            auto& got = std::get<0>(taken);
            if (!got) {
                VX_ERROR(target, "[{}]: {}", name, got.error().message());
                continue;
            }
            sync.snapshot_taken(update.symbol, got->last_update_id);
            if (!forward(Book::from_snapshot(std::move(*got), update.symbol)))
                break;
            step = sync.judge(update.symbol, ids_of(update));
        }
        if (step != BookSync::Step::Forward)
            continue;
        sync.forwarded(update.symbol, update.final_update_id);
        if (!forward(std::move(update)))
            break;
    }
}

} // namespace vx_exchanges::binance::ws
