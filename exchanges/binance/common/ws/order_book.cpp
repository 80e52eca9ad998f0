#include "binance/common/ws/order_book.hpp"

#include <memory>

#include "kit/stream/snapshot_book.hpp"

namespace vx_exchanges::binance::ws {

namespace {

// A snapshot record carries its id as last_stream_id (its update range is 0).
kit::stream::BookIds book_ids(const binance::models::OrderBook& book) {
    if (book.event_type == "snapshot")
        return {book.symbol, 0, book.last_stream_id, 0};
    return {book.symbol, book.first_update_id, book.final_update_id, book.last_stream_id};
}

} // namespace

boost::asio::awaitable<void> book_task(std::string name, std::string_view target, BookRule rule,
                                       SnapshotRequest snapshot, vx_core::sync::mpsc::Receiver<binance::models::OrderBook> in,
                                       vx_core::sync::mpsc::UnboundedSender<binance::models::OrderBook> out) {
    auto request = std::make_shared<SnapshotRequest>(std::move(snapshot));
    auto download = [request](const binance::models::OrderBook& update)
        -> boost::asio::awaitable<std::expected<binance::models::OrderBook, std::string>> {
        auto got = co_await (*request)(update.symbol);
        if (!got)
            co_return std::unexpected(got.error().message());
        co_return binance::models::OrderBook::from_snapshot(std::move(*got), update.symbol);
    };
    kit::stream::BookTexts texts;
    texts.downloading = "[{0}]: Downloading order book snapshot with depth 1000";
    texts.started = {};
    texts.download_failed = "[{0}]: {2}";
    texts.resync = {};
    texts.upstream_ended = "[{0}]: Failed to receive order book response from websocket stream with error channel closed";
    co_await kit::stream::snapshot_book_task<binance::models::OrderBook>(std::move(name), target, std::move(in),
                                                                         std::move(out), &book_ids, std::move(download),
                                                                         rule, texts);
}

} // namespace vx_exchanges::binance::ws
