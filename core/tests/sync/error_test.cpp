#include "vx_core/sync/error.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vx_core::sync {
namespace {

TEST(SyncErrors, ReadableTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
            {"recv closed", to_string(RecvError::closed()), "channel closed"},
            {"recv lagged", to_string(RecvError::lagged(3)), "receiver lagged by 3 messages"},
            {"recv lagged via fmt", fmt::format("{}", RecvError::lagged(12)),
             "receiver lagged by 12 messages"},
            {"try recv empty", fmt::format("{}", TryRecvError::empty()), "channel empty"},
            {"try recv closed", fmt::format("{}", TryRecvError::closed()), "channel closed"},
            {"try recv lagged", fmt::format("{}", TryRecvError::lagged(7)),
             "receiver lagged by 7 messages"},
            {"send", fmt::format("{}", SendError<int>{1}), "channel closed"},
            {"try send full", fmt::format("{}", TrySendError<int>{TrySendErrorKind::Full, 1}),
             "channel full"},
            {"try send closed", to_string(TrySendError<int>{TrySendErrorKind::Closed, 1}),
             "channel closed"},
            {"try send inactive", fmt::format("{}", TrySendError<int>{TrySendErrorKind::Inactive, 1}),
             "channel has no active receivers"},
            {"padding applies", fmt::format("[{:>16}]", RecvError::closed()), "[  channel closed]"},
        };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.name;
    }
}

} // namespace
} // namespace vx_core::sync
