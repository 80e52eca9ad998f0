// Cursor paging: followed to the list's end, and ended with a warning where
// the venue repeats a page or names more pages than allowed.

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "kit/cursor_pages.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/utils/error.hpp"

namespace {

using vx_core::utils::Error;
using vx_exchanges::kit::CursorPager;
using vx_exchanges::kit::CursorPaging;
using vx_exchanges::kit::PageSeen;
using vx_exchanges::kit::testing::run;

struct PagerCase {
    const char* name;
    std::size_t page_size;
    std::size_t max_pages;
    std::vector<PageSeen> pages; // what the venue answers, page by page
    std::size_t pages_asked;     // pages taken before the pager stopped
    const char* warning;         // the warning logged, or "" for none
};

TEST(CursorPager, FollowsTheCursorUntilTheListEnds) {
    const std::vector<PagerCase> cases = {
        {"an empty next cursor ends the list", 0, 10, {{"b", 2}, {"c", 2}, {"", 1}}, 3, ""},
        {"a full last page with no cursor ends it", 0, 10, {{"b", 2}, {"", 2}}, 2, ""},
        {"a short page ends it even with a cursor", 2, 10, {{"b", 2}, {"c", 1}, {"d", 2}}, 2, ""},
        {"without a page size only the cursor counts", 0, 10, {{"b", 1}, {"c", 1}, {"", 0}}, 3, ""},
        {"the same page named again stops it", 0, 10, {{"b", 2}, {"b", 2}, {"c", 2}}, 2, "named the same page again (b)"},
        {"too many pages stop it", 0, 3, {{"b", 2}, {"c", 2}, {"d", 2}, {"e", 2}}, 3,
         "stopped after 3 pages (6 records); more may follow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vx_core::log::ScopedCapture logs;
        CursorPager pager(CursorPaging{"test::pages", "list_things", c.max_pages, c.page_size});
        std::vector<std::string> asked;
        std::size_t taken = 0;
        for (const auto& page : c.pages) {
            ++taken;
            auto next = pager.after(page);
            if (!next)
                break;
            asked.push_back(*next);
        }
        EXPECT_EQ(taken, c.pages_asked);
        EXPECT_EQ(pager.pages(), c.pages_asked);
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i], c.pages[i].next_cursor);
        const auto warnings = logs->find("[list_things]");
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].level, vx_core::log::Level::Warn);
            EXPECT_NE(warnings[0].text.find(c.warning), std::string::npos) << warnings[0].text;
        }
    }
}

// A venue of three pages of letters, each page naming the next by its first letter.
struct Letters {
    std::vector<std::optional<std::string>> asked;
    bool fail_second = false;

    boost::asio::awaitable<std::expected<std::vector<std::string>, Error>> page(std::optional<std::string> cursor) {
        asked.push_back(cursor);
        if (!cursor)
            co_return std::vector<std::string>{"a", "b", "c"};
        if (fail_second)
            co_return std::unexpected(Error("page d refused"));
        if (*cursor == "d")
            co_return std::vector<std::string>{"d", "e", "f"};
        co_return std::vector<std::string>{"g"};
    }
};

boost::asio::awaitable<std::expected<std::vector<std::string>, Error>> all_letters(Letters& venue) {
    std::vector<std::string> joined;
    auto done = co_await vx_exchanges::kit::follow_cursor<Error>(
        CursorPaging{"test::pages", "letters"}, [&](std::optional<std::string> cursor) { return venue.page(cursor); },
        [&](std::vector<std::string>&& page) {
            std::string next = page.back() == "c" ? "d" : page.back() == "f" ? "g" : "";
            joined.insert(joined.end(), page.begin(), page.end());
            return PageSeen{next, page.size()};
        });
    if (!done)
        co_return std::unexpected(std::move(done.error()));
    co_return joined;
}

TEST(FollowCursor, JoinsEveryPageAskingEachByTheCursorOfThePageBefore) {
    Letters venue;
    const auto letters = run(all_letters(venue));
    ASSERT_TRUE(letters.has_value());
    EXPECT_EQ(*letters, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(venue.asked, (std::vector<std::optional<std::string>>{std::nullopt, "d", "g"}));
}

TEST(FollowCursor, AFailedPageIsTheResult) {
    Letters venue;
    venue.fail_second = true;
    const auto letters = run(all_letters(venue));
    ASSERT_FALSE(letters.has_value());
    EXPECT_EQ(letters.error().message(), "page d refused");
    EXPECT_EQ(venue.asked.size(), 2u);
}

// A list paged by limit and offset: each page is asked at the offset after
// the records so far, until a short page; a venue that never ends the list
// is stopped after max_pages.
TEST(FollowOffset, AsksEachPageAtTheOffsetAfterTheRecordsSoFar) {
    struct Case {
        const char* label;
        std::size_t records; // what the venue lists; 1000 stands for without end
        std::vector<std::size_t> offsets;
        std::size_t taken;
    };
    for (const Case& c : {Case{"short last page", 5, {0, 2, 4}, 5}, Case{"whole pages", 4, {0, 2, 4}, 4},
                          Case{"empty list", 0, {0}, 0}, Case{"endless", 1000, {0, 2, 4}, 6}}) {
        SCOPED_TRACE(c.label);
        std::vector<std::size_t> offsets;
        std::size_t taken = 0;
        auto done = run([&]() -> boost::asio::awaitable<std::expected<void, Error>> {
            auto followed = co_await vx_exchanges::kit::follow_offset<Error>(
                CursorPaging{"test::pages", "numbers", 3, 2},
                [&](std::size_t offset) -> boost::asio::awaitable<std::expected<std::vector<int>, Error>> {
                    offsets.push_back(offset);
                    const std::size_t end = std::min(c.records, offset + 2);
                    co_return std::vector<int>(end > offset ? end - offset : 0, 1);
                },
                [&](std::vector<int>&& page) {
                    taken += page.size();
                    return page.size();
                });
            co_return followed;
        }());
        EXPECT_TRUE(done.has_value());
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(taken, c.taken);
    }
}

// A list paged by number: each page asked by the number after the one the
// venue said it answered, until that is the last of its count of pages.
TEST(FollowPageNumbers, AsksEachPageByNumberUntilTheLastOfTheTotal) {
    using vx_exchanges::kit::NumberedPageSeen;
    struct Case {
        const char* label;
        std::vector<NumberedPageSeen> answers; // what the venue says, page by page
        std::vector<std::size_t> asked;
        const char* warning; // "" for none
    };
    const std::vector<Case> cases{
        {"three pages", {{1, 3, 50}, {2, 3, 50}, {3, 3, 8}}, {1, 2, 3}, ""},
        {"one page", {{1, 1, 20}}, {1}, ""},
        {"an empty list counts no page", {{1, 0, 0}}, {1}, ""},
        {"an empty page ends it whatever the count", {{1, 3, 50}, {2, 3, 0}}, {1, 2}, ""},
        {"a venue answering the first page again", {{1, 3, 50}, {1, 3, 50}, {1, 3, 50}}, {1, 2}, "same page again"},
        {"more pages than allowed", {{1, 9, 2}, {2, 9, 2}, {3, 9, 2}, {4, 9, 2}}, {1, 2, 3}, "stopped after 3 pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vx_core::log::ScopedCapture logs;
        std::vector<std::size_t> asked;
        auto done = run([&]() -> boost::asio::awaitable<std::expected<void, Error>> {
            auto followed = co_await vx_exchanges::kit::follow_page_numbers<Error>(
                CursorPaging{"test::pages", "numbered", 3},
                [&](std::size_t number) -> boost::asio::awaitable<std::expected<NumberedPageSeen, Error>> {
                    asked.push_back(number);
                    co_return c.answers.at(asked.size() - 1);
                },
                [](NumberedPageSeen&& page) { return page; });
            co_return followed;
        }());
        EXPECT_TRUE(done.has_value());
        EXPECT_EQ(asked, c.asked);
        const auto warnings = logs->find("[numbered]");
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].text.find(c.warning), std::string::npos) << warnings[0].text;
        }
    }
}

TEST(FollowPageNumbers, AFailedPageIsTheResult) {
    std::vector<std::size_t> asked;
    auto done = run([&]() -> boost::asio::awaitable<std::expected<void, Error>> {
        co_return co_await vx_exchanges::kit::follow_page_numbers<Error>(
            CursorPaging{"test::pages", "numbered"},
            [&](std::size_t number)
                -> boost::asio::awaitable<std::expected<vx_exchanges::kit::NumberedPageSeen, Error>> {
                asked.push_back(number);
                if (number == 2)
                    co_return std::unexpected(Error("page 2 refused"));
                co_return vx_exchanges::kit::NumberedPageSeen{1, 2, 50};
            },
            [](vx_exchanges::kit::NumberedPageSeen&& page) { return page; });
    }());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(), "page 2 refused");
    EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2}));
}

} // namespace
