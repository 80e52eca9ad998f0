#pragma once

// The body of book_task<Book>, included where a market's public client is
// instantiated.

#include <memory>
#include <optional>

#include "kit/sane_push.hpp"
#include "kit/stream/snapshot_book.hpp"

#include "binance/common/ws/order_book.hpp"

namespace vx_exchanges::binance::ws {

namespace book_detail {

// A snapshot record carries its id as last_stream_id (its update range is 0).
template <typename Book>
kit::stream::BookIds book_ids(const Book& book) {
    if (book.event_type == "snapshot")
        return {book.symbol, 0, book.last_stream_id, 0};
    const auto ids = ids_of(book);
    return {book.symbol, ids.first, ids.final, ids.previous};
}

// The first level of a record that makes no sense: such a record is never
// passed on, and an update of it resyncs its book.
template <typename Book>
std::optional<kit::Senseless> senseless(const Book& book) {
    return kit::senseless_sides(book.bids, book.asks, &binance::models::Level::price,
                                &binance::models::Level::quantity);
}

} // namespace book_detail

template <typename Book>
boost::asio::awaitable<void> book_task(std::string name, std::string_view target, BookRule rule,
                                       SnapshotRequest snapshot, vx_core::sync::mpsc::Receiver<Book> in,
                                       vx_core::sync::mpsc::UnboundedSender<Book> out) {
    auto request = std::make_shared<SnapshotRequest>(std::move(snapshot));
    auto download = [request](const Book& update) -> boost::asio::awaitable<std::expected<Book, std::string>> {
        auto got = co_await (*request)(update.symbol);
        if (!got)
            co_return std::unexpected(got.error().message());
        co_return Book::from_snapshot(std::move(*got), update.symbol);
    };
    kit::stream::BookTexts texts;
    texts.downloading = "[{0}]: Downloading order book snapshot with depth 1000";
    texts.started = {};
    texts.download_failed = "[{0}]: {2}";
    texts.resync = {};
    texts.upstream_ended = "[{0}]: Failed to receive order book response from websocket stream with error channel closed";
    co_await kit::stream::snapshot_book_task<Book>(std::move(name), target, std::move(in), std::move(out),
                                                   &book_detail::book_ids<Book>, std::move(download),
                                                   &book_detail::senseless<Book>, rule, texts);
}

} // namespace vx_exchanges::binance::ws
