#pragma once

// One batch of Bybit candles of one symbol. A row is seven texts (start in
// epoch milliseconds, open, high, low, close, volume, turnover); the numbers
// stay texts until the conversion parses them.
// https://bybit-exchange.github.io/docs/v5/market/kline

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

// Exactly seven JSON strings ("a tuple of size 7").
struct KlineRow {
    std::array<std::string, 7> values;
    friend bool operator==(const KlineRow&, const KlineRow&) = default;
};

struct GetKlineResult {
    std::string symbol;
    std::string category;
    std::vector<KlineRow> list;
};

constexpr auto json_record(vx_core::json::For<GetKlineResult>) {
    namespace json = vx_core::json;
    return json::record("GetKlineResult", json::field("symbol", &GetKlineResult::symbol),
                        json::field("category", &GetKlineResult::category),
                        json::field("list", &GetKlineResult::list));
}

// What a batch is converted with.
struct KlineContext {
    const vx_core::domain::exchanges::SymbolInfoMap& symbols;
    vx_core::domain::exchanges::entities::Exchange exchange;
    vx_core::domain::exchanges::entities::market::Interval interval;
};

// One closed candle per row, in row order, ending where the next starts.
// Fails with "Cannot find symbol info for {} in exchange {}" before any row
// is looked at, or with the first number's parse error.
std::expected<std::vector<vx_core::domain::exchanges::entities::market::UnifiedCandle>, vx_core::utils::Error>
into_unified(const GetKlineResult& result, const KlineContext& context);

} // namespace vx_exchanges::bybit::models

template <>
struct vx_core::json::Codec<vx_exchanges::bybit::models::KlineRow> {
    static bool read(Reader& r, vx_exchanges::bybit::models::KlineRow& out);
    static void write(Writer& w, const vx_exchanges::bybit::models::KlineRow& row);
};
