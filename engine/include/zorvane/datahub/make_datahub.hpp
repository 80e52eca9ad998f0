#pragma once

// Which history source a run uses: CSV files when its configuration names
// any, else the exchange source.

#include <optional>
#include <string>
#include <variant>

#include "zorvane/datahub/datahub.hpp"

namespace zorvane::datahub {

struct DatahubConfig {
    // History from Bybit's public kline interface (DatahubExchange).
    struct Exchange {
        friend bool operator==(const Exchange&, const Exchange&) = default;
    };
    // History from CSV files (DatahubCSV); either path may be absent.
    struct CSV {
        std::optional<std::string> kline_path;
        std::optional<std::string> trade_path;
        friend bool operator==(const CSV&, const CSV&) = default;
    };

    std::variant<Exchange, CSV> source;

    // CSV when either path is present, else Exchange.
    static DatahubConfig from_paths(std::optional<std::string> kline_path, std::optional<std::string> trade_path);

    friend bool operator==(const DatahubConfig&, const DatahubConfig&) = default;
};

// Exchange, or CSV { kline_path: Some("a.csv"), trade_path: None }
std::string debug_string(const DatahubConfig& config);

// Completes without waiting on anything; neither source touches a file or
// the network until it is asked for data.
Task<Result<SharedDatahub>> make_datahub(DatahubConfig config);

} // namespace zorvane::datahub
