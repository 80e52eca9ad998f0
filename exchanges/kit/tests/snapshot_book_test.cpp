// The book that starts from a REST snapshot: which updates pass, which are
// dropped, when a new snapshot is asked for, per instrument and under each
// venue's sequence rule; and the task that runs it between a venue stream
// and its consumer.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "kit/stream/snapshot_book.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

using vx_exchanges::kit::stream::BookIds;
using vx_exchanges::kit::stream::BookSync;
using vx_exchanges::kit::stream::SequenceRule;
using vx_exchanges::kit::stream::UpdateIds;
using Step = BookSync::Step;

struct SyncCase {
    const char* what;
    SequenceRule rule;
    std::uint64_t snapshot;
    std::vector<UpdateIds> before; // updates passed after the snapshot
    UpdateIds update;
    Step expected;
};

// One table for every venue's rule: the first update after a snapshot is
// judged alike under all of them; after that NextId (Binance spot) wants the
// next id, PreviousId (Binance futures) the last id named as previous, and
// Overlapping (Gate.io options) takes an update that reaches past what it
// holds and starts no later than its next id.
TEST(BookSync, JudgesUpdatesAgainstTheSnapshotAndTheLastPassed) {
    using R = SequenceRule;
    const std::vector<SyncCase> cases{
        {"not newer than the snapshot", R::Overlapping, 100, {}, {95, 100}, Step::Drop},
        {"older than the snapshot", R::Overlapping, 100, {}, {90, 99}, Step::Drop},
        {"straddling the snapshot", R::Overlapping, 100, {}, {98, 104}, Step::Forward},
        {"right after the snapshot", R::Overlapping, 100, {}, {101, 101}, Step::Forward},
        {"a gap after the snapshot", R::Overlapping, 100, {}, {102, 105}, Step::Resync},
        {"continuing the last passed", R::Overlapping, 100, {{101, 103}}, {104, 106}, Step::Forward},
        {"overlapping the last passed", R::Overlapping, 100, {{101, 103}}, {102, 106}, Step::Forward},
        {"a repeat of the last passed", R::Overlapping, 100, {{101, 103}}, {101, 103}, Step::Drop},
        {"a gap after the last passed", R::Overlapping, 100, {{101, 103}}, {105, 106}, Step::Resync},
        {"next id: ends at the snapshot", R::NextId, 100, {}, {90, 100}, Step::Drop},
        {"next id: spans the snapshot", R::NextId, 100, {}, {95, 105}, Step::Forward},
        {"next id: a snapshot older than the stream", R::NextId, 10, {}, {20, 25}, Step::Resync},
        {"next id: continues", R::NextId, 100, {{95, 105}}, {106, 110}, Step::Forward},
        {"next id: an overlap is a gap too", R::NextId, 100, {{95, 105}}, {105, 112}, Step::Resync},
        {"next id: a repeat is a gap too", R::NextId, 100, {{95, 105}}, {95, 105}, Step::Resync},
        {"previous id: spans the snapshot", R::PreviousId, 100, {}, {95, 500, 90}, Step::Forward},
        {"previous id: names the last", R::PreviousId, 100, {{95, 500, 90}}, {520, 530, 500}, Step::Forward},
        {"previous id: names another", R::PreviousId, 100, {{95, 500, 90}}, {501, 530, 499}, Step::Resync},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookSync sync(c.rule);
        EXPECT_EQ(sync.step("C", c.update), Step::NeedSnapshot);
        sync.snapshot_taken("C", c.snapshot);
        for (const auto& ids : c.before) {
            ASSERT_EQ(sync.step("C", ids), Step::Forward);
            sync.forwarded("C", ids.final);
        }
        EXPECT_EQ(sync.step("C", c.update), c.expected);
        if (c.expected == Step::Resync) {
            EXPECT_EQ(sync.step("C", c.update), Step::NeedSnapshot); // the gap reset the symbol
        } else {
            EXPECT_EQ(sync.judge("C", c.update), c.expected); // judge() differs only for gaps
        }
    }
}

TEST(BookSync, AGapAsksForANewSnapshotAndInstrumentsKeepTheirOwnCounters) {
    BookSync sync(SequenceRule::Overlapping);
    sync.snapshot_taken("A", 100);
    sync.snapshot_taken("B", 7);
    EXPECT_EQ(sync.step("B", {8, 9}), Step::Forward); // judged by B's snapshot, not A's
    sync.forwarded("B", 9);
    EXPECT_EQ(sync.step("A", {101, 102}), Step::Forward);
    sync.forwarded("A", 102);
    EXPECT_EQ(sync.judge("A", {110, 111}), Step::Drop); // a gap, reported as a drop
    EXPECT_EQ(sync.last_id("A"), 0u);
    EXPECT_EQ(sync.step("A", {112, 113}), Step::NeedSnapshot);
    EXPECT_EQ(sync.step("B", {10, 10}), Step::Forward); // B goes on untouched
    sync.forwarded("B", 10);
    EXPECT_EQ(sync.last_id("B"), 10u);
    // A snapshot id of 0 is a snapshot all the same.
    sync.snapshot_taken("Z", 0);
    EXPECT_EQ(sync.step("Z", {1, 1}), Step::Forward);
}

TEST(BookSync, ForgettingASymbolStartsOnlyItAgain) {
    BookSync sync(SequenceRule::NextId);
    sync.snapshot_taken("A", 10);
    sync.snapshot_taken("B", 20);
    ASSERT_EQ(sync.step("A", {11, 12}), Step::Forward);
    sync.forwarded("A", 12);
    sync.forget("A");
    EXPECT_EQ(sync.step("A", {13, 14}), Step::NeedSnapshot); // even the update that continued it
    EXPECT_EQ(sync.step("B", {21, 21}), Step::Forward);
    sync.forget("never seen"); // nothing to forget is no fault
}

// --- the task ---------------------------------------------------------------

using Level = std::pair<double, double>; // price, size

struct Book {
    std::string key;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool snapshot = false;
    std::uint64_t previous = 0;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

constexpr double kNaNLevel = std::numeric_limits<double>::quiet_NaN();

BookIds ids_of(const Book& b) { return {b.key, b.first, b.last, b.previous}; }

std::optional<vx_exchanges::kit::Senseless> senseless_book(const Book& b) {
    return vx_exchanges::kit::senseless_sides(b.bids, b.asks, &Level::first, &Level::second);
}

// Snapshots with the ids given, one per download; a 0 fails the download,
// and the downloads numbered in `spoiled` carry a bid at -1.
struct Snapshots {
    std::vector<std::uint64_t> ids;
    std::vector<std::size_t> spoiled;
    std::atomic<std::size_t> asked{0};
    boost::asio::awaitable<std::expected<Book, std::string>> download(const Book& update) {
        const std::size_t n = asked++;
        if (n >= ids.size() || ids[n] == 0)
            co_return std::unexpected(std::string("no snapshot"));
        Book book{update.key, 0, ids[n], true, 0, {{99.0, 1.0}}, {{101.0, 1.0}}};
        if (std::find(spoiled.begin(), spoiled.end(), n) != spoiled.end())
            book.bids.front().first = -1.0;
        co_return book;
    }
};

std::optional<Book> next(vx_core::sync::mpsc::Receiver<Book>& items,
                         std::chrono::milliseconds wait = std::chrono::milliseconds(500)) {
    using namespace boost::asio::experimental::awaitable_operators;
    return vx_exchanges::kit::testing::run([&]() -> boost::asio::awaitable<std::optional<Book>> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
        auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);
        auto got = co_await (items.recv(nothrow) || timer.async_wait(nothrow));
        if (got.index() == 1)
            co_return std::nullopt;
        auto& [error, item] = std::get<0>(got);
        if (error)
            co_return std::nullopt;
        co_return item;
    }());
}

struct Running {
    vx_core::sync::mpsc::UnboundedSender<Book> venue;
    vx_core::sync::mpsc::Receiver<Book> out;
};

Running start(std::shared_ptr<Snapshots> snapshots, SequenceRule rule = SequenceRule::Overlapping) {
    auto [venue_tx, venue_rx] = vx_core::sync::mpsc::unbounded_channel<Book>();
    auto [out_tx, out_rx] = vx_core::sync::mpsc::unbounded_channel<Book>();
    vx_exchanges::kit::stream::spawn_task(
        vx_exchanges::kit::testing::task_strand(), "book", "test::book",
        vx_exchanges::kit::stream::snapshot_book_task<Book>(
            "book", "test::book", std::move(venue_rx), std::move(out_tx), &ids_of,
            [snapshots](const Book& update) { return snapshots->download(update); }, &senseless_book, rule));
    return {std::move(venue_tx), std::move(out_rx)};
}

TEST(SnapshotBookTask, StartsFromTheSnapshotThenPassesOnlyNewerUpdates) {
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {100};
    auto s = start(snapshots);
    s.venue.send(Book{"C", 98, 100}); // covered by the snapshot it causes
    s.venue.send(Book{"C", 101, 104});
    s.venue.send(Book{"C", 102, 103}); // older than what was passed
    s.venue.send(Book{"C", 105, 105});
    auto first = next(s.out);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->snapshot);
    EXPECT_EQ(first->last, 100u);
    auto second = next(s.out);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->last, 104u);
    auto third = next(s.out);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->last, 105u);
    EXPECT_FALSE(next(s.out));
    EXPECT_EQ(snapshots->asked.load(), 1u);
}

TEST(SnapshotBookTask, AFailedDownloadIsLoggedAndTheNextUpdateTriesAgain) {
    vx_core::log::ScopedCapture capture;
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {0, 50};
    auto s = start(snapshots);
    s.venue.send(Book{"C", 40, 45}); // its download fails: dropped
    s.venue.send(Book{"C", 49, 52});
    auto first = next(s.out);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->snapshot);
    EXPECT_EQ(first->last, 50u);
    auto second = next(s.out);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->last, 52u);
    EXPECT_TRUE(capture.sink().contains("[book]: Failed to get the order book snapshot of C: no snapshot"));
}

TEST(SnapshotBookTask, AGapResyncsFromANewSnapshot) {
    vx_core::log::ScopedCapture capture;
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {10, 30};
    auto s = start(snapshots);
    s.venue.send(Book{"C", 11, 12});
    s.venue.send(Book{"C", 20, 21}); // 13..19 never came
    s.venue.send(Book{"C", 31, 32}); // downloads snapshot 30, then passes
    std::vector<std::uint64_t> lasts;
    while (auto item = next(s.out))
        lasts.push_back(item->last);
    EXPECT_EQ(lasts, (std::vector<std::uint64_t>{10, 12, 30, 32}));
    EXPECT_EQ(snapshots->asked.load(), 2u);
    EXPECT_TRUE(capture.sink().contains("resyncing from a new snapshot"));
}

// The same task under Binance spot's rule: an overlap is a gap as well.
TEST(SnapshotBookTask, UnderNextIdAnOverlapResyncs) {
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {10, 20};
    auto s = start(snapshots, SequenceRule::NextId);
    s.venue.send(Book{"C", 11, 12});
    s.venue.send(Book{"C", 12, 13}); // passed under Overlapping; a gap here
    s.venue.send(Book{"C", 19, 21}); // downloads snapshot 20, then passes
    s.venue.send(Book{"C", 22, 22});
    std::vector<std::uint64_t> lasts;
    while (auto item = next(s.out))
        lasts.push_back(item->last);
    EXPECT_EQ(lasts, (std::vector<std::uint64_t>{10, 12, 20, 21, 22}));
}

TEST(SnapshotBookTask, EndsWithItsConsumerAndClosesTheVenueStream) {
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {10};
    auto s = start(snapshots);
    s.venue.send(Book{"C", 11, 11});
    ASSERT_TRUE(next(s.out));
    { auto gone = std::move(s.out); }
    s.venue.send(Book{"C", 12, 12}); // wakes the task if it has not seen the drop yet
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return s.venue.is_closed(); }, std::chrono::seconds(2)));
}

// The next `count` items (fewer if they stop coming), then a short look
// that nothing else is waiting.
std::vector<Book> take(vx_core::sync::mpsc::Receiver<Book>& items, std::size_t count) {
    std::vector<Book> out;
    while (out.size() < count) {
        auto item = next(items);
        if (!item)
            return out;
        out.push_back(std::move(*item));
    }
    if (auto extra = next(items, std::chrono::milliseconds(30)))
        out.push_back(std::move(*extra));
    return out;
}

// What the consumer got, as "S<id>" for a snapshot and "<last id>" for an update.
std::vector<std::string> passed(const std::vector<Book>& books) {
    std::vector<std::string> out;
    for (const auto& b : books)
        out.push_back((b.snapshot ? "S" : "") + std::to_string(b.last));
    return out;
}

std::string logged(const vx_core::log::CaptureSink& sink) {
    std::string out;
    for (const auto& record : sink.records())
        out += record.text + "\n";
    return out;
}

std::size_t warnings(const vx_core::log::CaptureSink& sink, std::string_view text) {
    std::size_t count = 0;
    for (const auto& record : sink.records())
        count += record.level == vx_core::log::Level::Warn && record.text.find(text) != std::string::npos;
    return count;
}

// An update in step with a level that makes no sense is never passed on,
// under every venue's rule: the sequence does not move past it, the
// instrument starts again from a snapshot taken at once (which holds the
// refused update), and the update after it continues that snapshot. Were
// it passed on and left out further down, the consumer's book would lack
// the update's other levels while later updates kept coming as if in step.
TEST(SnapshotBookTask, AnUpdateWithASenselessLevelResyncsAtOnce) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        SequenceRule rule;
        std::vector<Level> bids;
        std::vector<Level> asks;
        const char* named; // the level and the reason the warning gives
    };
    const std::vector<Row> rows{
        {"NaN price after a sane bid", SequenceRule::NextId, {{100.0, 2.0}, {nan, 1.0}}, {{101.0, 0.0}},
         "bids[1].price NaN is not a finite number above 0"},
        {"infinite size", SequenceRule::PreviousId, {}, {{101.0, inf}}, "asks[0].size inf is not a finite number of at least 0"},
        {"negative size", SequenceRule::Overlapping, {{100.0, 0.0}}, {{101.0, -1.0}},
         "asks[0].size -1 is not a finite number of at least 0"},
        {"price 0", SequenceRule::NextId, {{0.0, 1.0}}, {}, "bids[0].price 0 is not a finite number above 0"},
        {"infinite price", SequenceRule::PreviousId, {{inf, 1.0}}, {}, "bids[0].price inf is not a finite number above 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        vx_core::log::ScopedCapture capture;
        auto snapshots = std::make_shared<Snapshots>();
        snapshots->ids = {10, 14};
        auto s = start(snapshots, row.rule);
        s.venue.send(Book{"C", 11, 12, false, 10, {{100.0, 1.0}}, {}});
        s.venue.send(Book{"C", 13, 14, false, 12, row.bids, row.asks}); // in step, refused
        // The resync's snapshot comes before the next update is sent.
        EXPECT_EQ(passed(take(s.out, 3)), (std::vector<std::string>{"S10", "12", "S14"}));
        s.venue.send(Book{"C", 15, 16, false, 14, {{100.0, 3.0}}, {}});
        EXPECT_EQ(passed(take(s.out, 1)), (std::vector<std::string>{"16"}));
        EXPECT_EQ(snapshots->asked.load(), 2u);
        EXPECT_EQ(warnings(capture.sink(), std::string("[book]: Refused an order book update of C (ids 13..14): ") +
                                               row.named + "; resyncing from a new snapshot"),
                  1u)
            << logged(capture.sink());
    }
}

// A snapshot with a senseless level is not taken: the update that asked
// for it is dropped and the next one asks again. A resync whose download
// fails leaves the instrument without a snapshot the same way.
TEST(SnapshotBookTask, WithoutASaneSnapshotTheNextUpdateAsksAgain) {
    {
        vx_core::log::ScopedCapture capture;
        auto snapshots = std::make_shared<Snapshots>();
        snapshots->ids = {10, 12};
        snapshots->spoiled = {0};
        auto s = start(snapshots);
        s.venue.send(Book{"C", 9, 11});
        s.venue.send(Book{"C", 12, 13});
        EXPECT_EQ(passed(take(s.out, 2)), (std::vector<std::string>{"S12", "13"}));
        EXPECT_EQ(warnings(capture.sink(), "[book]: Refused the order book snapshot of C: bids[0].price -1 is not a "
                                           "finite number above 0; the next update asks for a new one"),
                  1u)
            << logged(capture.sink());
    }
    {
        vx_core::log::ScopedCapture capture;
        auto snapshots = std::make_shared<Snapshots>();
        snapshots->ids = {10, 0, 16};
        auto s = start(snapshots);
        s.venue.send(Book{"C", 11, 12});
        s.venue.send(Book{"C", 13, 14, false, 0, {{kNaNLevel, 1.0}}, {}}); // refused; its resync fails
        s.venue.send(Book{"C", 15, 16}); // asks again: snapshot 16 covers it
        s.venue.send(Book{"C", 17, 17});
        EXPECT_EQ(passed(take(s.out, 4)), (std::vector<std::string>{"S10", "12", "S16", "17"}));
        EXPECT_EQ(snapshots->asked.load(), 3u);
        EXPECT_TRUE(capture.sink().contains("[book]: Failed to get the order book snapshot of C: no snapshot"));
    }
}

// Only what would be passed on is judged: an update the snapshot already
// covers never reaches the book, so its levels cost no resync; other
// instruments of the stream go on as they were.
TEST(SnapshotBookTask, ACoveredUpdateOrAnotherInstrumentIsNotResynced) {
    vx_core::log::ScopedCapture capture;
    auto snapshots = std::make_shared<Snapshots>();
    snapshots->ids = {10, 20, 24};
    auto s = start(snapshots);
    s.venue.send(Book{"C", 5, 9, false, 0, {{kNaNLevel, 1.0}}, {}}); // asks for snapshot 10, which covers it
    s.venue.send(Book{"C", 11, 11});
    s.venue.send(Book{"D", 21, 22}); // D's own snapshot 20
    EXPECT_EQ(passed(take(s.out, 4)), (std::vector<std::string>{"S10", "11", "S20", "22"}));
    s.venue.send(Book{"D", 23, 24, false, 0, {}, {{101.0, -2.0}}}); // D resyncs from 24
    s.venue.send(Book{"C", 12, 12});                                  // C goes on
    EXPECT_EQ(passed(take(s.out, 2)), (std::vector<std::string>{"S24", "12"}));
    EXPECT_EQ(warnings(capture.sink(), "Refused an order book update of D"), 1u);
    EXPECT_EQ(warnings(capture.sink(), "Refused an order book update of C"), 0u);
}

} // namespace
