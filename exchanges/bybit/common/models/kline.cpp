#include "bybit/common/models/kline.hpp"

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/utils/time/date_time.hpp"

bool vx_core::json::Codec<vx_exchanges::bybit::models::KlineRow>::read(Reader& r,
                                                                       vx_exchanges::bybit::models::KlineRow& out) {
    constexpr std::string_view kExpecting = "a tuple of size 7";
    const int c = r.peek_ws();
    if (c != '[')
        return r.unexpected(c, kExpecting);
    if (!r.enter())
        return false;
    bool first = true;
    bool ok = true;
    for (std::size_t i = 0; i < out.values.size() && ok; ++i) {
        bool more = false;
        if (!r.next_element(first, more))
            ok = false;
        else if (!more)
            ok = r.fail(detail::invalid_length(i, kExpecting));
        else
            ok = r.read_string(out.values[i]);
    }
    // An eighth element is left for the close, which refuses it as trailing.
    return r.leave_array(ok);
}

void vx_core::json::Codec<vx_exchanges::bybit::models::KlineRow>::write(
    Writer& w, const vx_exchanges::bybit::models::KlineRow& row) {
    Codec<std::array<std::string, 7>>::write(w, row.values);
}

namespace vx_exchanges::bybit::models {

namespace ent = vx_core::domain::exchanges::entities;

std::expected<std::vector<ent::market::UnifiedCandle>, vx_core::utils::Error> into_unified(
    const GetKlineResult& result, const KlineContext& context) {
    const auto info = context.symbols.find(result.symbol);
    if (info == context.symbols.end())
        return std::unexpected(vx_core::utils::Error(fmt::format("Cannot find symbol info for {} in exchange {}",
                                                                 result.symbol, ent::to_string(context.exchange))));
    const ent::CurrencyPair& pair = info->second.symbol;
    const auto length = ent::market::duration(context.interval);

    std::vector<ent::market::UnifiedCandle> candles;
    candles.reserve(result.list.size());
    for (const KlineRow& row : result.list) {
        const auto start_ms = kit::parse_i64(row.values[0]);
        if (!start_ms)
            return std::unexpected(vx_core::utils::Error(start_ms.error()));
        const auto start = vx_core::utils::time::get_datetime_from_millis(*start_ms);
        if (!start)
            return std::unexpected(
                vx_core::utils::Error(fmt::format("candle start out of range: {}", row.values[0])));
        if (*start > vx_core::utils::time::UtcDateTime::max() - length)
            return std::unexpected(
                vx_core::utils::Error(fmt::format("candle end out of range: {}", row.values[0])));
        double prices[5] = {};
        for (std::size_t i = 0; i < 5; ++i) {
            const auto value = kit::parse_f64(row.values[i + 1]);
            if (!value)
                return std::unexpected(vx_core::utils::Error(value.error()));
            prices[i] = *value;
        }
        ent::market::UnifiedCandle candle;
        candle.start_time = *start;
        candle.end_time = *start + length;
        candle.open = prices[0];
        candle.high = prices[1];
        candle.low = prices[2];
        candle.close = prices[3];
        candle.volume = prices[4];
        candle.is_closed = true;
        candle.symbol = pair;
        candle.exchange = context.exchange;
        candle.interval = context.interval;
        candles.push_back(std::move(candle));
    }
    return candles;
}

} // namespace vx_exchanges::bybit::models
