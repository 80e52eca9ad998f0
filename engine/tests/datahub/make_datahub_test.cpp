/*
 * Checks how a pair of optional paths becomes a configuration, and how that configuration picks
 * the data source. The tests look behind the returned source pointer with dynamic_cast, since the
 * concrete type is what the choice decides. Most of them need no data: building a source succeeds
 * even for paths that do not exist. The last one goes the whole way, from a path through the
 * configuration and the source to candles read from a fixture.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datahub_test_support.hpp"
#include "zorvane/datahub/csv/datahub_csv.hpp"
#include "zorvane/datahub/exchange/datahub_exchange.hpp"
#include "zorvane/datahub/make_datahub.hpp"

namespace zorvane::datahub::testing {
namespace {

namespace entities = vx_core::domain::exchanges::entities;

using Paths = std::pair<std::optional<std::string>, std::optional<std::string>>;

// One path is enough to select CSV, and the other stays nullopt. What counts is whether the
// optional is set, not its text: an empty string still selects CSV, and only two nullopts give
// Exchange.
TEST(DatahubConfigFromPaths, EitherPathMeansCsv) {
    struct Case {
        const char* name;
        Paths paths;
        DatahubConfig expected;
    };
    const std::vector<Case> cases = {
        {"no path", {std::nullopt, std::nullopt}, {DatahubConfig::Exchange{}}},
        {"candle file", {"k.csv", std::nullopt}, {DatahubConfig::CSV{"k.csv", std::nullopt}}},
        {"trade file", {std::nullopt, "t.csv"}, {DatahubConfig::CSV{std::nullopt, "t.csv"}}},
        {"both files", {"k.csv", "t.csv"}, {DatahubConfig::CSV{"k.csv", "t.csv"}}},
        {"an empty path is still a path", {"", std::nullopt}, {DatahubConfig::CSV{"", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DatahubConfig::from_paths(c.paths.first, c.paths.second), c.expected);
    }
}

// The text is compared whole, so quotes, spacing and the Some/None wording are all part of what is
// expected.
TEST(DatahubConfigDebug, NamesTheVariant) {
    EXPECT_EQ(debug_string(DatahubConfig{DatahubConfig::Exchange{}}), "Exchange");
    EXPECT_EQ(debug_string(DatahubConfig{DatahubConfig::CSV{"a.csv", std::nullopt}}),
              "CSV { kline_path: Some(\"a.csv\"), trade_path: None }");
}

TEST(MakeDatahub, ExchangeVariantGivesTheExchangeSource) {
    const auto source = run(make_datahub(DatahubConfig{DatahubConfig::Exchange{}}));
    ASSERT_TRUE(source.has_value()) << source.error().message();
    // The raw pointer is borrowed from source, which has to stay alive while exchange_source is
    // used.
    const auto* exchange_source = dynamic_cast<const exchange::DatahubExchange*>(source->get());
    ASSERT_NE(exchange_source, nullptr) << (*source)->debug_string();
    EXPECT_EQ(exchange_source->inner().request_pause(), ::datahub::datahub::exchange::kRequestPause);
}

// The paths point to nothing, so a factory that opened or checked its files would fail here. Both
// paths must come back from the source just as they were given, including the one that is unset.
TEST(MakeDatahub, CsvVariantKeepsBothPathsAndTouchesNoFile) {
    struct Case {
        const char* name;
        DatahubConfig::CSV csv;
    };
    const std::vector<Case> cases = {
        {"both paths, neither exists", {"/nonexistent/k.csv", "/nonexistent/t.csv"}},
        {"only a candle file", {"/nonexistent/k.csv", std::nullopt}},
        {"only a trade file", {std::nullopt, "/nonexistent/t.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = run(make_datahub(DatahubConfig{c.csv}));
        ASSERT_TRUE(source.has_value()) << source.error().message();
        const auto* csv_source = dynamic_cast<const csv::DatahubCSV*>(source->get());
        ASSERT_NE(csv_source, nullptr) << (*source)->debug_string();
        EXPECT_EQ(csv_source->kline_path(), c.csv.kline_path);
        EXPECT_EQ(csv_source->trade_path(), c.csv.trade_path);
    }
}

TEST(MakeDatahub, CsvSourceServesTheFixtureFile) {
    const auto source =
        run(make_datahub(DatahubConfig::from_paths(data_file("btcusdt_1h.csv").string(), std::nullopt)));
    ASSERT_TRUE(source.has_value()) << source.error().message();
    // Three hours from kT at one hour per candle give the three candles expected below.
    const auto candles = run((*source)->candle(entities::CurrencyPair("BTC", "USDT"),
                                               entities::market::Interval::OneHour,
                                               entities::Exchange::BinanceSpot, at(kT), at(kT + 3 * kHour)));
    ASSERT_TRUE(candles.has_value()) << candles.error().message();
    EXPECT_EQ(candles->size(), 3u);
}

} // namespace
} // namespace zorvane::datahub::testing
