#pragma once

// The task of an order book that starts from a REST snapshot and goes on
// with the stream's updates, per instrument, kept in step by BookSync
// (book_sync.hpp) under the venue's sequence rule: the first update of an
// instrument asks for a snapshot; an update the snapshot (or the last
// update passed on) already covers is dropped; a gap drops the
// instrument's state, so its next update starts from a new snapshot. An
// update or snapshot with a level that makes no sense is never passed on.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "kit/sane_push.hpp"
#include "kit/stream/book_sync.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/rate_limited.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kit::stream {

// The ids of an update: its instrument, the range of ids it covers and,
// under PreviousId, the id it names as its predecessor.
struct BookIds {
    std::string key;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t previous = 0;
};

// The log lines of the task (runtime format texts, arguments by position:
// {0} the client's name, {1} the instrument, then as noted). An empty text
// is not logged.
struct BookTexts {
    std::string_view downloading;       // info, before a download
    std::string_view started = "[{0}]: Order book of {1} starts from snapshot {2}"; // info; {2} the snapshot's id
    std::string_view download_failed = "[{0}]: Failed to get the order book snapshot of {1}: {2}"; // error; {2} why
    std::string_view resync = // info; {2}..{3} the update's ids
        "[{0}]: Order book of {1} skipped ids (update {2}..{3}); resyncing from a new snapshot";
    std::string_view upstream_ended = "[{0}]: Failed to receive order book response from websocket stream"; // error
};

// Runs a BookSync between a venue stream of updates and the consumer's
// channel. `ids(update)` gives BookIds; `download(update)` awaits the
// snapshot of the update's instrument as a record of the same type, whose
// ids().last is the snapshot's id, or an error text. A failed download drops
// the update and the next one tries again. `senseless(record)` names the
// first level of an update or snapshot that makes no sense
// (kit::senseless_sides), or none. Such a record is never passed on: an
// update in step is refused before the sequence moves past it and its
// instrument starts again from a new snapshot at once; a refused snapshot
// leaves the instrument without one, so its next update asks again. Both are
// a rate-limited WARNING naming the stream, the instrument and the level.
// Ends when the consumer goes (abandoning a download), closing the venue
// stream, or when the venue stream ends.
template <typename Update, typename Ids, typename Download, typename Check>
boost::asio::awaitable<void> snapshot_book_task(std::string name, std::string_view target,
                                                vx_core::sync::mpsc::Receiver<Update> in,
                                                vx_core::sync::mpsc::UnboundedSender<Update> out, Ids ids,
                                                Download download, Check senseless,
                                                SequenceRule rule = SequenceRule::Overlapping, BookTexts texts = {}) {
    using namespace boost::asio::experimental::awaitable_operators;
    using vx_core::log::Level;
    BookSync sync(rule);
    // A venue that keeps sending such records cannot flood the log.
    vx_core::log::RateLimited refusals(Level::Warn, kPushTarget);
    const auto forward = [&](Update update) {
        if (!out.send(std::move(update)))
            VX_ERROR(target, "[{}]: Failed to forward order book response to downstream receivers: {}", name,
                     kClosedChannelText);
    };
    enum class Snapshot : std::uint8_t { Taken, Missing, ConsumerGone };
    // Downloads, checks and passes on the snapshot of `update`'s instrument.
    const auto take_snapshot = [&](const Update& update, const std::string& key) -> boost::asio::awaitable<Snapshot> {
        detail::log_text(Level::Info, target, texts.downloading, name, key);
        auto answer = co_await (download(update) || out.closed(detail::nothrow));
        if (answer.index() == 1)
            co_return Snapshot::ConsumerGone;
        auto& snapshot = std::get<0>(answer);
        if (!snapshot) {
            detail::log_text(Level::Error, target, texts.download_failed, name, key, snapshot.error());
            co_return Snapshot::Missing;
        }
        if (const auto why = senseless(*snapshot)) {
            refusals.log([&] {
                return fmt::format("[{}]: Refused the order book snapshot of {}: {} {}; the next update asks for "
                                   "a new one",
                                   name, key, why->field, why->reason);
            });
            co_return Snapshot::Missing;
        }
        const std::uint64_t id = ids(*snapshot).last;
        sync.snapshot_taken(key, id);
        detail::log_text(Level::Info, target, texts.started, name, key, id);
        forward(std::move(*snapshot));
        co_return Snapshot::Taken;
    };
    while (!out.is_closed()) {
        auto next = co_await (in.recv(detail::nothrow) || out.closed(detail::nothrow));
        if (next.index() == 1)
            break;
        auto& [error, message] = std::get<0>(next);
        if (error)
            continue;
        if (!message) {
            detail::log_text(Level::Error, target, texts.upstream_ended, name);
            co_return;
        }
        const BookIds at = ids(*message);
        const UpdateIds range{at.first, at.last, at.previous};
        auto step = sync.step(at.key, range);
        if (step == BookSync::Step::NeedSnapshot) {
            const Snapshot taken = co_await take_snapshot(*message, at.key);
            if (taken == Snapshot::ConsumerGone)
                break;
            if (taken == Snapshot::Missing)
                continue;
            step = sync.step(at.key, range);
        }
        switch (step) {
        case BookSync::Step::Forward:
            if (const auto why = senseless(*message)) {
                // Left out, the update would leave the consumer's book wrong
                // with the sequence saying all is well.
                refusals.log([&] {
                    return fmt::format("[{}]: Refused an order book update of {} (ids {}..{}): {} {}; resyncing "
                                       "from a new snapshot",
                                       name, at.key, at.first, at.last, why->field, why->reason);
                });
                sync.forget(at.key);
                if (co_await take_snapshot(*message, at.key) == Snapshot::ConsumerGone)
                    co_return;
                break;
            }
            sync.forwarded(at.key, at.last);
            forward(std::move(*message));
            break;
        case BookSync::Step::Resync:
            detail::log_text(Level::Info, target, texts.resync, name, at.key, at.first, at.last);
            break;
        case BookSync::Step::Drop:
        case BookSync::Step::NeedSnapshot: break;
        }
    }
}

} // namespace vx_exchanges::kit::stream
