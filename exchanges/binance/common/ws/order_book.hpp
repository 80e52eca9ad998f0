#pragma once

// The local order book of a Binance depth stream: a REST snapshot, then the
// depth updates that continue it without a gap (the kit's BookSync, per
// symbol); a gap starts over with a fresh snapshot. Spot updates start at the
// last update's end + 1 (U), futures updates name it as their previous ("pu").
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams#how-to-manage-a-local-order-book-correctly
// https://developers.binance.com/docs/derivatives/usds-margined-futures/websocket-market-streams/How-to-manage-a-local-order-book-correctly

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "binance/common/models/order_book.hpp"
#include "kit/stream/book_sync.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::ws {

// Spot books continue by the next id, futures books name the previous one.
using BookRule = kit::stream::SequenceRule;
using kit::stream::BookSync;

// The ids of a depth update as the book keeping reads them. Options
// updates name only their own end and the previous one's: they cover the
// ids after the previous end.
template <typename Book>
kit::stream::UpdateIds ids_of(const Book& update) {
    if constexpr (requires { update.first_update_id; })
        return {update.first_update_id, update.final_update_id, update.last_stream_id};
    else
        return {update.last_stream_id + 1, update.final_update_id, update.last_stream_id};
}

using SnapshotRequest = std::function<boost::asio::awaitable<
    std::expected<binance::models::OrderBookSnapshot, vx_core::utils::Error>>(std::string venue_symbol)>;

// Turns the depth updates of `in` into the book feed on `out` until the
// consumer goes (which ends the depth stream too). `Book` is the market's
// depth record, with Book::from_snapshot(snapshot, symbol); the body lives
// in order_book_impl.hpp.
template <typename Book>
boost::asio::awaitable<void> book_task(std::string name, std::string_view target, BookRule rule,
                                       SnapshotRequest snapshot, vx_core::sync::mpsc::Receiver<Book> in,
                                       vx_core::sync::mpsc::UnboundedSender<Book> out);

} // namespace vx_exchanges::binance::ws
