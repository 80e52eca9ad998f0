#include <string>

#include <gtest/gtest.h>

#include "vx_core/domain/exchanges/rest_caller/unified_rest_client_error.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/error.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::utils {
namespace {

using vx_core::log::Level;
using vx_core::log::ScopedCapture;

TEST(LogErr, SuccessPassesThroughSilently) {
    ScopedCapture capture;
    const Result<int> result = log_err(Result<int>(7));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 7);
    const Result<void> nothing = log_err(Result<void>());
    EXPECT_TRUE(nothing.has_value());
    EXPECT_TRUE(capture->records().empty());
}

TEST(LogErr, FailureIsLoggedOnceAndReturnedUnchanged) {
    ScopedCapture capture;
    // Braces in the text are not a format string.
    const Error error = Error("order {id} rejected").context("Failed entry order x: insufficient funds");
    const Result<std::string> result = log_err(Result<std::string>(std::unexpected(error)));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().chain(), error.chain());
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Error);
    EXPECT_EQ(records[0].target, "zorvane::utils");
    EXPECT_EQ(records[0].text, "Failed entry order x: insufficient funds");
}

TEST(LogErr, WritesAnyErrorTypeByItsDisplayText) {
    ScopedCapture capture;
    const std::expected<void, std::string> result = log_err(std::expected<void, std::string>(std::unexpected("plain")));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "plain");
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "plain");
}

} // namespace
} // namespace zorvane::utils
