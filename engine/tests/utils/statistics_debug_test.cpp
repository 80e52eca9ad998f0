#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "zorvane/statistics/performance.hpp"
#include "zorvane/statistics/value_with_time.hpp"

namespace zorvane::statistics {
namespace {

using vx_core::utils::time::UtcDateTime;

// 2024-01-01T00:00:00Z.
const UtcDateTime kT{std::chrono::milliseconds(1'704'067'200'000)};

TEST(StatisticsDebugText, RecordsShowTheirFieldsInOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    SharpeRatio sharpe;
    sharpe.monthly = {SharpeRatioData{kT, kT + std::chrono::hours(24), 1.5}};
    sharpe.total = 0.25;
    const Case cases[] = {
        {"value with time", debug_string(ValueWithTime<double>{1.0, kT}),
         "ValueWithTime { value: 1.0, timestamp: 2024-01-01T00:00:00Z }"},
        {"value with time at a millisecond", debug_string(ValueWithTime<double>{-2.5, kT + std::chrono::milliseconds(500)}),
         "ValueWithTime { value: -2.5, timestamp: 2024-01-01T00:00:00.500Z }"},
        {"max drawdown", debug_string(MaxDrawdown{120.0, 0.12}), "MaxDrawdown { value: 120.0, percentage: 0.12 }"},
        {"sharpe ratio", debug_string(sharpe),
         "SharpeRatio { monthly: [SharpeRatioData { start_time: 2024-01-01T00:00:00Z, end_time: "
         "2024-01-02T00:00:00Z, sharpe_ratio: 1.5 }], yearly: [], total: 0.25 }"},
        {"monte carlo data", debug_string(MonteCarloData{3.0, 4.5}), "MonteCarloData { median: 3.0, p95: 4.5 }"},
        {"monte carlo shows both records, drawdown first",
         debug_string(MonteCarlo{MonteCarloData{1.0, 2.0}, MonteCarloData{3.0, 4.0}}),
         "MonteCarlo { drawdown: MonteCarloData { median: 1.0, p95: 2.0 }, profit: MonteCarloData { median: 3.0, p95: "
         "4.0 } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

} // namespace
} // namespace zorvane::statistics
