// A unified stream over a venue stream on the same strand runs inside the
// venue task: what the task queued before goes first and in order, then the
// task hands records over itself; the consumer going closes the venue
// channel, and an upstream that failed fails the consumer's channel. Here
// the venue side is a channel with the task's tap, fed on the strand as a
// venue task feeds it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <gtest/gtest.h>

#include "kit/stream/stream_tasks.hpp"
#include "kit/testing/next.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"

namespace {

namespace kst = vx_exchanges::kit::stream;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::task_strand;
using Receiver = vx_core::sync::mpsc::Receiver<std::string>;

constexpr kst::UnifiedTexts kTexts{"test::unified", vx_core::log::Level::Warn, "[{}]: forward failed: {}",
                                   "[{}]: upstream ended", "[{}]: consumer gone"};

// The venue side: a channel whose sender carries a tap, as a venue task's does.
struct Venue {
    boost::asio::any_io_executor strand = task_strand();
    std::shared_ptr<kst::Tap<int>> tap = std::make_shared<kst::Tap<int>>(kst::Tap<int>{strand, nullptr, nullptr});
    std::optional<vx_core::sync::mpsc::UnboundedSender<int>> out;
    std::optional<vx_core::sync::mpsc::Receiver<int>> receiver;

    Venue() {
        auto [sender, rx] = vx_core::sync::mpsc::unbounded_channel<int>();
        sender.attach(&kst::tap_key<int>, tap);
        out.emplace(std::move(sender));
        receiver.emplace(std::move(rx));
    }

    // Runs `step` on the strand and waits for it.
    template <typename Step>
    void on_strand(Step step) {
        vx_exchanges::kit::testing::run(
            [](boost::asio::any_io_executor on, Step body) -> boost::asio::awaitable<void> {
                co_await boost::asio::dispatch(boost::asio::bind_executor(on, boost::asio::use_awaitable));
                body();
            }(strand, std::move(step)));
    }

    // One record, as the venue task delivers it.
    void deliver(int n) {
        on_strand([this, n] {
            if (tap->take)
                tap->take(int(n));
            else
                (void)out->send(n);
        });
    }

    // The connection ended with `why`, as the venue task ends it.
    void end(std::string why) {
        on_strand([this, why = std::move(why)] {
            out->fail(why);
            tap->take = nullptr;
            if (auto ended = std::exchange(tap->ended, nullptr))
                ended();
        });
    }
};

// Even numbers only, as text: a conversion that drops some records.
Receiver unified(Venue& venue, const boost::asio::any_io_executor& executor) {
    return kst::start_unified<std::string>(executor, "stream", kTexts, std::move(*venue.receiver),
                                           [](const std::string&, int&& n) {
                                               return n % 2 == 0 ? std::optional<std::string>(std::to_string(n))
                                                                 : std::nullopt;
                                           });
}

std::vector<std::string> taken(Receiver& receiver, std::size_t count) {
    std::vector<std::string> out;
    while (out.size() < count) {
        auto item = next(receiver);
        if (!item)
            break;
        out.push_back(std::move(*item));
    }
    return out;
}

TEST(TappedUnifiedStream, RecordsQueuedBeforeItStartedComeFirstThenTheTaskHandsThemOver) {
    Venue venue;
    for (int n : {0, 1, 2})
        venue.deliver(n);
    auto records = unified(venue, venue.strand);
    venue.on_strand([] {}); // the stream has started on the strand
    EXPECT_TRUE(venue.tap->take) << "the venue task hands records over itself";
    for (int n : {3, 4, 6})
        venue.deliver(n);
    EXPECT_EQ(taken(records, 4), (std::vector<std::string>{"0", "2", "4", "6"}));
}

TEST(TappedUnifiedStream, TheConsumerGoingClosesTheVenueChannelAndLetsGoOfTheTap) {
    vx_core::log::ScopedCapture capture;
    Venue venue;
    {
        auto records = unified(venue, venue.strand);
        venue.deliver(2);
        EXPECT_EQ(next(records), "2");
    }
    // The consumer's end reaches the strand.
    for (int i = 0; i < 100 && !venue.out->is_closed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(venue.out->is_closed());
    venue.on_strand([] {});
    EXPECT_FALSE(venue.tap->take);
    EXPECT_FALSE(venue.tap->ended);
    EXPECT_FALSE(venue.tap->rehearse);
    EXPECT_TRUE(capture.sink().contains("[stream]: consumer gone"));
}

// A rehearsal of the venue task's read may run the conversion too: it
// converts, and the consumer gets nothing of it.
TEST(TappedUnifiedStream, ARehearsedConversionConvertsAndDeliversNothing) {
    Venue venue;
    auto converted = std::make_shared<std::vector<int>>();
    auto records = kst::start_unified<std::string>(venue.strand, "stream", kTexts, std::move(*venue.receiver),
                                                   [converted](const std::string&, int&& n) {
                                                       converted->push_back(n);
                                                       return std::optional<std::string>(std::to_string(n));
                                                   });
    venue.on_strand([] {});
    ASSERT_TRUE(venue.tap->rehearse);
    venue.on_strand([&] { venue.tap->rehearse(4); });
    venue.deliver(6);
    EXPECT_EQ(taken(records, 1), (std::vector<std::string>{"6"}));
    venue.on_strand([] {});
    EXPECT_EQ(*converted, (std::vector<int>{4, 6}));
}

TEST(TappedUnifiedStream, AFailedUpstreamFailsTheConsumerAfterItsRecords) {
    const struct Row {
        const char* name;
        bool started_first; // the venue task ended before or after the stream started
    } rows[] = {{"ended while the stream runs", true}, {"ended before the stream started", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vx_core::log::ScopedCapture capture;
        Venue venue;
        venue.deliver(2);
        std::optional<Receiver> records;
        if (row.started_first) {
            records.emplace(unified(venue, venue.strand));
            venue.deliver(4);
        }
        venue.end("connection lost");
        if (!row.started_first)
            records.emplace(unified(venue, venue.strand));
        std::vector<std::string> expected{"2"};
        if (row.started_first)
            expected.push_back("4");
        EXPECT_EQ(taken(*records, expected.size()), expected);
        EXPECT_FALSE(next(*records, std::chrono::milliseconds(200)));
        EXPECT_EQ(records->failure(), "connection lost");
        EXPECT_TRUE(capture.sink().contains("[stream]: upstream ended"));
    }
}

TEST(TappedUnifiedStream, OnAnotherExecutorItRunsAsATaskOfItsOwn) {
    Venue venue;
    auto records = unified(venue, task_strand());
    venue.on_strand([] {});
    EXPECT_FALSE(venue.tap->take);
    for (int n : {2, 3, 4})
        venue.deliver(n);
    EXPECT_EQ(taken(records, 2), (std::vector<std::string>{"2", "4"}));
    venue.end("connection lost");
    EXPECT_FALSE(next(records, std::chrono::milliseconds(500)));
    EXPECT_EQ(records.failure(), "connection lost");
}

// A consumer on the stream's executor, with a tap on the stream's own
// channel: it takes what the channel holds, then each record straight from
// the conversion, until it lets go of the tap.
TEST(TappedUnifiedStream, AConsumerOnItsExecutorTakesRecordsStraightFromTheConversionUntilItLetsGo) {
    Venue venue;
    auto [sender, records] = vx_core::sync::mpsc::unbounded_channel<std::string>();
    auto out_tap = std::make_shared<kst::Tap<std::string>>(kst::Tap<std::string>{venue.strand, nullptr, nullptr});
    sender.attach(&kst::tap_key<std::string>, out_tap);
    kst::run_unified<int, std::string>(venue.strand, "stream", kTexts, std::move(*venue.receiver), std::move(sender),
                                       [](const std::string&, int&& n) {
                                           return n % 2 == 0 ? std::optional<std::string>(std::to_string(n))
                                                             : std::nullopt;
                                       },
                                       out_tap);
    for (int n : {0, 1, 2})
        venue.deliver(n);
    std::vector<std::string> consumed;
    venue.on_strand([&] {
        auto found = std::static_pointer_cast<kst::Tap<std::string>>(records.attachment(&kst::tap_key<std::string>));
        ASSERT_EQ(found, out_tap);
        while (auto ready = records.try_recv())
            consumed.push_back("channel " + *ready);
        found->take = [&](std::string&& record) { consumed.push_back("taken " + record); };
    });
    for (int n : {3, 4, 6})
        venue.deliver(n);
    venue.on_strand([&] { out_tap->release(); });
    venue.deliver(8);
    EXPECT_EQ(consumed, (std::vector<std::string>{"channel 0", "channel 2", "taken 4", "taken 6"}));
    EXPECT_EQ(next(records), "8");
}

} // namespace
