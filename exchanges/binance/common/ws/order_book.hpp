#pragma once

// The local order book of a Binance depth stream: a REST snapshot, then the
// depth updates that continue it without a gap; a gap starts over with a
// fresh snapshot. Kept per symbol, so several symbols on one stream never
// count as each other's gaps.
//   spot:    the first update after the snapshot spans lastUpdateId + 1
//            (U <= L + 1 <= u), each next one starts at the last u + 1;
//   futures: the same first update, each next one names the last u as its
//            previous ("pu").
// An update that starts after lastUpdateId + 1 means the snapshot is older
// than the stream: it is dropped and the next update asks for a new one.
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams#how-to-manage-a-local-order-book-correctly
// https://developers.binance.com/docs/derivatives/usds-margined-futures/websocket-market-streams/How-to-manage-a-local-order-book-correctly

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "binance/common/models/order_book.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::ws {

enum class BookRule : std::uint8_t { Spot, Futures };

class BookSync {
public:
    enum class Step : std::uint8_t { NeedSnapshot, Forward, Drop };

    explicit BookSync(BookRule rule) : rule_(rule) {}

    // What to do with a depth update (before any snapshot of its symbol is
    // asked for or forwarded); a gap or a stale snapshot resets the symbol.
    Step judge(const binance::models::OrderBook& update) {
        State& s = states_[update.symbol];
        if (s.last != 0) {
            const bool continues =
                rule_ == BookRule::Spot ? update.first_update_id == s.last + 1 : update.last_stream_id == s.last;
            if (continues)
                return Step::Forward;
            s = State{};
            return Step::Drop;
        }
        if (s.snapshot == 0)
            return Step::NeedSnapshot;
        if (update.first_update_id > s.snapshot + 1) {
            s = State{};
            return Step::Drop;
        }
        if (update.final_update_id < s.snapshot + 1)
            return Step::Drop;
        return Step::Forward;
    }
    void snapshot_taken(const std::string& symbol, std::uint64_t last_update_id) {
        states_[symbol] = State{last_update_id, 0};
    }
    void forwarded(const binance::models::OrderBook& update) { states_[update.symbol].last = update.final_update_id; }

private:
    struct State {
        std::uint64_t snapshot = 0; // lastUpdateId of the snapshot in force
        std::uint64_t last = 0;     // u of the last update forwarded
    };
    BookRule rule_;
    std::unordered_map<std::string, State> states_;
};

using SnapshotRequest = std::function<boost::asio::awaitable<
    std::expected<binance::models::OrderBookSnapshot, vx_core::utils::Error>>(std::string venue_symbol)>;

// Turns the depth updates of `in` into the book feed on `out` until the
// consumer goes (which ends the depth stream too).
boost::asio::awaitable<void> book_task(std::string name, std::string_view target, BookRule rule,
                                       SnapshotRequest snapshot, vx_core::sync::mpsc::Receiver<binance::models::OrderBook> in,
                                       vx_core::sync::mpsc::UnboundedSender<binance::models::OrderBook> out);

} // namespace vx_exchanges::binance::ws
