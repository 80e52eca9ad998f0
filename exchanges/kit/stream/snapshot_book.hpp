#pragma once

// An order book that starts from a REST snapshot and goes on with the
// stream's updates, per instrument: the first update of an instrument asks
// for a snapshot; an update the snapshot (or the last update passed on)
// already covers is dropped; an update that leaves a gap after it drops the
// instrument's state, so its next update starts from a new snapshot.
// Counters are kept per instrument: one stream may carry several.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "kit/stream/stream_tasks.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kit::stream {

class SnapshotSync {
public:
    enum class Step : std::uint8_t {
        Download, // no snapshot yet: fetch one, hand it to snapshot(), then ask again
        Pass,     // in step: forward the update
        Drop,     // already covered: leave it out
        Resync,   // ids skipped: leave it out; the next update downloads
    };

    // An update of `key` covering the ids first..last.
    Step update(std::string_view key, std::uint64_t first, std::uint64_t last) {
        const auto found = books_.find(std::string(key));
        if (found == books_.end())
            return Step::Download;
        std::uint64_t& prev = found->second;
        if (last <= prev)
            return Step::Drop;
        if (first > prev + 1) {
            books_.erase(found);
            return Step::Resync;
        }
        prev = last;
        return Step::Pass;
    }

    // The snapshot of `key` was passed on; it covers the ids up to `id`.
    void snapshot(std::string_view key, std::uint64_t id) { books_.insert_or_assign(std::string(key), id); }

    // The last id passed on for `key`, 0 without a snapshot.
    std::uint64_t last_id(std::string_view key) const {
        const auto found = books_.find(std::string(key));
        return found == books_.end() ? 0 : found->second;
    }

private:
    std::unordered_map<std::string, std::uint64_t> books_;
};

// The ids of an update: its instrument and the range of ids it covers.
struct BookIds {
    std::string key;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Runs a SnapshotSync between a venue stream of updates and the consumer's
// channel. `ids(update)` gives BookIds; `download(update)` awaits the
// snapshot of the update's instrument as a record of the same type, whose
// ids().last is the snapshot's id, or an error text. A failed download drops
// the update and the next one tries again. Ends when the consumer goes
// (abandoning a download), closing the venue stream, or when the venue
// stream ends.
template <typename Update, typename Ids, typename Download>
boost::asio::awaitable<void> snapshot_book_task(std::string name, std::string_view target,
                                                vx_core::sync::mpsc::Receiver<Update> in,
                                                vx_core::sync::mpsc::UnboundedSender<Update> out, Ids ids,
                                                Download download) {
    using namespace boost::asio::experimental::awaitable_operators;
    SnapshotSync sync;
    const auto forward = [&](Update update) {
        if (!out.send(std::move(update)))
            VX_ERROR(target, "[{}]: Failed to forward order book response to downstream receivers: {}", name,
                     kClosedChannelText);
    };
    while (!out.is_closed()) {
        auto next = co_await (in.recv(detail::nothrow) || out.closed(detail::nothrow));
        if (next.index() == 1)
            break;
        auto& [error, message] = std::get<0>(next);
        if (error)
            continue;
        if (!message) {
            VX_ERROR(target, "[{}]: Failed to receive order book response from websocket stream", name);
            co_return;
        }
        const BookIds at = ids(*message);
        auto step = sync.update(at.key, at.first, at.last);
        if (step == SnapshotSync::Step::Download) {
            auto answer = co_await (download(*message) || out.closed(detail::nothrow));
            if (answer.index() == 1)
                break;
            auto& snapshot = std::get<0>(answer);
            if (!snapshot) {
                VX_ERROR(target, "[{}]: Failed to get the order book snapshot of {}: {}", name, at.key,
                         snapshot.error());
                continue;
            }
            const std::uint64_t id = ids(*snapshot).last;
            sync.snapshot(at.key, id);
            VX_INFO(target, "[{}]: Order book of {} starts from snapshot {}", name, at.key, id);
            forward(std::move(*snapshot));
            step = sync.update(at.key, at.first, at.last);
        }
        switch (step) {
        case SnapshotSync::Step::Pass: forward(std::move(*message)); break;
        case SnapshotSync::Step::Resync:
            VX_INFO(target, "[{}]: Order book of {} skipped ids (update {}..{}); resyncing from a new snapshot", name,
                    at.key, at.first, at.last);
            break;
        case SnapshotSync::Step::Drop:
        case SnapshotSync::Step::Download: break;
        }
    }
}

} // namespace vx_exchanges::kit::stream
