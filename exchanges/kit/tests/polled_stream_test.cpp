// The polled stream: one request a period while someone listens, failures
// logged and skipped, and no request once the consumer has gone.

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "kit/stream/polled_stream.hpp"
#include "kit/testing/next.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/error.hpp"

namespace {

using vx_core::utils::Error;
using vx_exchanges::kit::stream::PollTexts;
using vx_exchanges::kit::stream::start_polling;

using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::task_strand;

constexpr PollTexts kPollTexts{"test::poll", std::chrono::milliseconds(20), "[{}]: poll failed: {}", "[{}]: consumer gone"};

// Answers 1, 2, 3, ...; every third call fails.
struct Counter {
    std::atomic<int> calls{0};
    boost::asio::awaitable<std::expected<int, Error>> fetch() {
        const int n = ++calls;
        if (n % 3 == 0)
            co_return std::unexpected(Error("no answer for " + std::to_string(n)));
        co_return n;
    }
};

TEST(PolledStream, DeliversEachAnswerAndLogsEachFailure) {
    vx_core::log::ScopedCapture capture;
    auto counter = std::make_shared<Counter>();
    auto items = start_polling<int>(task_strand(), "poller", kPollTexts, [counter] { return counter->fetch(); });
    EXPECT_EQ(next(items), 1); // the first poll goes at once
    EXPECT_EQ(next(items), 2);
    EXPECT_EQ(next(items), 4); // the third failed and was skipped
    EXPECT_TRUE(capture.sink().contains("[poller]: poll failed: no answer for 3"));
}

TEST(PolledStream, StopsPollingWhenTheConsumerGoes) {
    auto counter = std::make_shared<Counter>();
    {
        auto items = start_polling<int>(task_strand(), "poller", kPollTexts, [counter] { return counter->fetch(); });
        ASSERT_TRUE(next(items));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int after_drop = counter->calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // ten periods
    EXPECT_EQ(counter->calls.load(), after_drop);
    // The task has let go of the fetcher: only this test holds the counter.
    EXPECT_EQ(counter.use_count(), 1);
}

} // namespace
