#pragma once

// One page of Bybit's open positions and the conversion of one position
// into a unified position, with the pair taken from the client's symbol map.
// https://bybit-exchange.github.io/docs/v5/position

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::bybit::models {

struct PositionInfo {
    std::uint8_t position_index = 0;
    std::uint8_t trade_mode = 0;
    std::uint64_t risk_id = 0;
    std::optional<double> risk_limit_value;
    std::string symbol;
    std::string side;
    double size = 0.0;
    std::optional<double> mark_price;
    std::optional<double> average_entry_price;
    std::optional<double> leverage;
    std::optional<double> position_value;
    std::optional<std::uint8_t> auto_add_margin;
    std::optional<double> position_im;
    std::optional<double> position_mm;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::optional<double> trailing_stop;
    std::optional<double> unrealised_pnl;
    std::optional<double> cum_realised_pnl;
    std::optional<std::uint64_t> created_time;
    std::optional<std::uint64_t> updated_time;
    std::string tpsl_mode;
    std::optional<double> liquidation_price;
    std::optional<double> bankruptcy_price;
    std::optional<std::string> position_status;
};

struct GetPositionResult {
    std::string next_page_cursor;
    std::string category;
    std::vector<PositionInfo> list;
};

constexpr auto json_record(vx_core::json::For<PositionInfo>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using P = PositionInfo;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    constexpr auto blank_u64 = &de::de_str_accept_blank<std::uint64_t>;
    return json::record(
        "PositionInfo", json::field("positionIndex", &P::position_index).alias("positionIdx"),
        // tradeMode, tpslMode and bustPrice are deprecated (always 0, "Full"
        // and ""): read when given.
        json::field("tradeMode", &P::trade_mode).or_default(), json::field("riskId", &P::risk_id),
        json::field("riskLimitValue", &P::risk_limit_value).read_with<blank>(), json::field("symbol", &P::symbol),
        json::field("side", &P::side), json::field("size", &P::size).read_with<&de::de_str<double>>(),
        json::field("markPrice", &P::mark_price).read_with<blank>(),
        json::field("averageEntryPrice", &P::average_entry_price).alias("avgPrice").read_with<blank>(),
        json::field("leverage", &P::leverage).read_with<blank>(),
        json::field("positionValue", &P::position_value).read_with<blank>(),
        json::field("autoAddMargin", &P::auto_add_margin),
        json::field("positionIm", &P::position_im).alias("positionIM").read_with<blank>(),
        json::field("positionMm", &P::position_mm).alias("positionMM").read_with<blank>(),
        json::field("takeProfit", &P::take_profit).read_with<blank>(),
        json::field("stopLoss", &P::stop_loss).read_with<blank>(),
        json::field("trailingStop", &P::trailing_stop).read_with<blank>(),
        json::field("unrealisedPnl", &P::unrealised_pnl).read_with<blank>(),
        json::field("cumRealisedPnl", &P::cum_realised_pnl).read_with<blank>(),
        json::field("createdTime", &P::created_time).read_with<blank_u64>(),
        json::field("updatedTime", &P::updated_time).read_with<blank_u64>(), json::field("tpslMode", &P::tpsl_mode).or_default(),
        json::field("liquidationPrice", &P::liquidation_price).alias("liqPrice").read_with<blank>(),
        json::field("bankruptcyPrice", &P::bankruptcy_price).alias("bustPrice").read_with<blank>().or_default(),
        json::field("positionStatus", &P::position_status));
}

constexpr auto json_record(vx_core::json::For<GetPositionResult>) {
    namespace json = vx_core::json;
    return json::record("GetPositionResult", json::field("nextPageCursor", &GetPositionResult::next_page_cursor),
                        json::field("category", &GetPositionResult::category),
                        json::field("list", &GetPositionResult::list));
}

// Fails with "invalid position index: {}", "invalid trade mode: {}" or
// "cannot find symbol info for symbol: {}", checked in that order. The
// position's last update time is read for the unified record's time once
// that record carries one; today's record has no field for it.
std::expected<vx_core::domain::exchanges::entities::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionInfo& position, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// The instant of `updatedTime`, when given and representable.
std::optional<vx_core::utils::time::UtcDateTime> updated_time(const PositionInfo& position);

} // namespace vx_exchanges::bybit::models
