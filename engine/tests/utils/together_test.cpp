// Tasks that go out together.

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "support/engine_test_support.hpp"
#include "zorvane/utils/together.hpp"

namespace zorvane::utils {
namespace {

namespace asio = boost::asio;
using zorvane::testing::Runner;

// A request whose answer is already there: it is "sent", then answered on
// the executor's next turn; `fails` throws instead of answering.
Task<void> request(std::vector<std::string>& events, int id, bool fails = false) {
    events.push_back("sent " + std::to_string(id));
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    if (fails)
        throw std::runtime_error("request " + std::to_string(id) + " broke");
    events.push_back("answered " + std::to_string(id));
}

Task<int> three_requests(std::vector<std::string>& events, bool second_fails) {
    std::vector<Task<void>> tasks;
    for (int id = 0; id < 3; ++id)
        tasks.push_back(request(events, id, second_fails && id == 1));
    try {
        co_await together(std::move(tasks));
        events.push_back("all answered");
    } catch (const std::runtime_error& error) {
        events.push_back(std::string("then ") + error.what());
    }
    co_return 0;
}

// Whether the caller runs on its context's own executor or on a strand of
// it (a strand runs what it is handed inline), every request is sent before
// any is answered, and the caller goes on once all have ended; a task that
// throws lets the others end first, then its exception reaches the caller.
TEST(Together, EveryTaskStartsBeforeAnyIsAnsweredAndTheCallerWaitsForAll) {
    for (const bool on_strand : {false, true})
        for (const bool second_fails : {false, true}) {
            SCOPED_TRACE(std::string(on_strand ? "on a strand" : "on the context") +
                         (second_fails ? ", the second throws" : ""));
            Runner run;
            std::vector<std::string> events;
            if (on_strand)
                run(asio::co_spawn(asio::make_strand(run.context()), three_requests(events, second_fails),
                                   asio::use_awaitable));
            else
                run(three_requests(events, second_fails));
            const std::vector<std::string> sent{"sent 0", "sent 1", "sent 2"};
            ASSERT_GE(events.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3), sent);
            if (second_fails)
                EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.end()),
                          (std::vector<std::string>{"answered 0", "answered 2", "then request 1 broke"}));
            else
                EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.end()),
                          (std::vector<std::string>{"answered 0", "answered 1", "answered 2", "all answered"}));
        }
}

TEST(Together, NoTasksAndOneTaskNeedNoGroup) {
    Runner run;
    std::vector<std::string> events;
    run([](std::vector<std::string>& out) -> Task<int> {
        co_await together({});
        out.push_back("none");
        std::vector<Task<void>> one;
        one.push_back(request(out, 7));
        co_await together(std::move(one));
        out.push_back("one");
        co_return 0;
    }(events));
    EXPECT_EQ(events, (std::vector<std::string>{"none", "sent 7", "answered 7", "one"}));
}

} // namespace
} // namespace zorvane::utils
