#include "zorvane/datahub/make_datahub.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/datahub/csv/datahub_csv.hpp"
#include "zorvane/datahub/exchange/datahub_exchange.hpp"

namespace zorvane::datahub {

DatahubConfig DatahubConfig::from_paths(std::optional<std::string> kline_path, std::optional<std::string> trade_path) {
    if (!kline_path && !trade_path)
        return DatahubConfig{Exchange{}};
    return DatahubConfig{CSV{std::move(kline_path), std::move(trade_path)}};
}

std::string debug_string(const DatahubConfig& config) {
    if (const auto* csv = std::get_if<DatahubConfig::CSV>(&config.source))
        return fmt::format("CSV {{ kline_path: {}, trade_path: {} }}", vx_core::utils::debug_text(csv->kline_path),
                           vx_core::utils::debug_text(csv->trade_path));
    return "Exchange";
}

Task<Result<SharedDatahub>> make_datahub(DatahubConfig config) {
    if (auto* csv = std::get_if<DatahubConfig::CSV>(&config.source))
        co_return std::make_shared<const csv::DatahubCSV>(std::move(csv->kline_path), std::move(csv->trade_path));
    co_return std::make_shared<const exchange::DatahubExchange>();
}

} // namespace zorvane::datahub
