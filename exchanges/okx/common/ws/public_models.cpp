#include "okx/common/ws/public_models.hpp"

#include <tuple>

#include <fmt/format.h>

#include "kit/option_symbol.hpp"
#include "kit/stream/venue_client.hpp"
#include "okx/common/api.hpp"
#include "vx_core/json/detail/messages.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/option_delivery.hpp"

namespace {

namespace de = vx_core::utils::deserializer;

// An array of exactly as many texts as `members`, each read by de_str.
template <typename... Members>
bool read_text_tuple(vx_core::json::Reader& r, std::string_view expecting, Members&... members) {
    const int c = r.peek_ws();
    if (c != '[')
        return r.unexpected(c, expecting);
    if (!r.enter())
        return false;
    bool first = true;
    bool ok = true;
    std::size_t index = 0;
    const auto one = [&](auto& member) {
        if (!ok)
            return;
        bool more = false;
        if (!r.next_element(first, more))
            ok = false;
        else if (!more)
            ok = r.fail(vx_core::json::detail::invalid_length(index, expecting));
        else
            ok = de::de_str(r, member);
        ++index;
    };
    (one(members), ...);
    // A further element is left for the close, which refuses it as trailing.
    return r.leave_array(ok);
}

} // namespace

bool vx_core::json::Codec<vx_exchanges::okx::ws::models::Level>::read(Reader& r,
                                                                       vx_exchanges::okx::ws::models::Level& out) {
    return read_text_tuple(r, "tuple struct Level with 4 elements", out.price, out.size, out.liquidated_orders,
                           out.orders);
}

bool vx_core::json::Codec<vx_exchanges::okx::ws::models::Candle>::read(Reader& r,
                                                                        vx_exchanges::okx::ws::models::Candle& out) {
    return read_text_tuple(r, "tuple struct Candle with 9 elements", out.start, out.open, out.high, out.low,
                           out.close, out.volume, out.volume_currency, out.volume_quote, out.confirm);
}

namespace vx_exchanges::okx::ws::models {

namespace {

using vx_core::utils::Error;
using vx_core::utils::time::UtcDateTime;

std::expected<UtcDateTime, Error> time_of(std::uint64_t millis) { return kit::stream::time_of_millis(millis); }

const ent::market::UnifiedSymbolInfo* find(const SymbolInfoMap& symbols, std::string_view inst_id) {
    auto found = symbols.find(std::string(inst_id));
    return found == symbols.end() ? nullptr : &found->second;
}

std::vector<ent::market::Level> levels(const std::vector<Level>& side) {
    std::vector<ent::market::Level> out;
    out.reserve(side.size());
    for (const auto& level : side)
        out.push_back(ent::market::Level{level.price, level.size, ent::market::LevelAction::Update});
    return out;
}

} // namespace

std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const OrderBook& book, std::string_view inst_id,
                                                                std::string_view action, ent::Exchange exchange,
                                                                const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, inst_id);
    if (info == nullptr)
        return std::unexpected(Error(fmt::format("{} not found in symbol info", inst_id)));
    ent::market::UnifiedOrderBook out;
    if (action == "snapshot")
        out.data_type = ent::market::OrderBookDataType::Snapshot;
    else if (action == "update")
        out.data_type = ent::market::OrderBookDataType::Delta;
    else
        return std::unexpected(Error(fmt::format("invalid data type: {}", action)));
    auto time = time_of(book.ts);
    if (!time)
        return std::unexpected(std::move(time.error()));
    // An option's book carries the option's pair; every other its own.
    out.symbol = option_pair(*info);
    out.last_update_time = *time;
    out.bids = levels(book.bids);
    out.asks = levels(book.asks);
    out.exchange = exchange;
    return out;
}

// A trade of either record: the pair of its instrument (an option's own
// pair for options).
template <typename T>
std::expected<ent::market::UnifiedPublicTrade, Error> trade_of(const T& trade, ent::Exchange exchange,
                                                              const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, trade.inst_id);
    if (info == nullptr)
        return std::unexpected(Error("Symbol not found"));
    auto time = time_of(trade.ts);
    if (!time)
        return std::unexpected(std::move(time.error()));
    ent::market::UnifiedPublicTrade out;
    out.id = trade.trade_id;
    out.price = trade.px;
    out.quantity = trade.sz;
    out.side = trade.side;
    out.symbol = option_pair(*info);
    out.exchange = exchange;
    out.timestamp = *time;
    return out;
}

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, ent::Exchange exchange,
                                                                  const SymbolInfoMap& symbols) {
    return trade_of(trade, exchange, symbols);
}

std::expected<ent::market::UnifiedCandle, Error> into_unified(const Candle& candle, std::string_view inst_id,
                                                             std::string_view channel, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, inst_id);
    if (info == nullptr)
        return std::unexpected(Error(fmt::format("{} not found in symbol info", inst_id)));
    auto interval = derive_candle_interval(channel);
    if (!interval)
        return std::unexpected(std::move(interval.error()));
    auto start = time_of(candle.start);
    if (!start)
        return std::unexpected(std::move(start.error()));
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(ent::market::duration(*interval));
    if (*start > UtcDateTime::max() - length)
        return std::unexpected(Error(fmt::format("invalid timestamp: {}", candle.start)));
    ent::market::UnifiedCandle out;
    out.symbol = info->symbol;
    out.exchange = exchange;
    out.interval = *interval;
    out.start_time = *start;
    out.end_time = *start + length - std::chrono::milliseconds(1);
    out.open = candle.open;
    out.high = candle.high;
    out.low = candle.low;
    out.close = candle.close;
    out.volume = candle.volume_currency;
    // Truncated toward zero; a negative or not-a-number count is 0.
    if (!(candle.volume > 0.0))
        out.trade_count = 0;
    else if (candle.volume >= 18446744073709551615.0)
        out.trade_count = UINT64_MAX;
    else
        out.trade_count = static_cast<std::uint64_t>(candle.volume);
    out.is_closed = candle.confirm == 1;
    return out;
}

std::expected<ent::market::UnifiedFundingRate, Error> into_unified(const FundingRate& rate, ent::Exchange exchange,
                                                                  const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, rate.inst_id);
    if (info == nullptr)
        return std::unexpected(Error("Symbol not found"));
    auto next = time_of(rate.next_funding_time);
    if (!next)
        return std::unexpected(std::move(next.error()));
    ent::market::UnifiedFundingRate out;
    out.symbol = info->symbol;
    out.exchange = exchange;
    out.funding_rate = rate.funding_rate;
    out.next_funding_time = *next;
    return out;
}

ent::CurrencyPair option_pair(const ent::market::UnifiedSymbolInfo& info) {
    if (!info.option_info)
        return info.symbol;
    const auto& option = *info.option_info;
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(option.delivery_time.time_since_epoch());
    const std::string date =
        vx_core::utils::time::get_option_delivery_date(std::to_string(millis.count()), ent::Exchange::OkxOption);
    return ent::CurrencyPair(info.symbol.base, fmt::format("{}-{}-{}-{}", info.symbol.quote, date, option.price,
                                                           option.option_type == ent::market::OptionType::Call ? "C" : "P"));
}

ent::CurrencyPair option_pair(const ent::CurrencyPair& pair,
                              const std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams>& params) {
    std::optional<ent::order::ExtraParams> extra;
    if (params)
        extra.emplace(params->begin(), params->end());
    const auto parts = kit::option_parts(extra, ent::Exchange::OkxOption);
    return ent::CurrencyPair(pair.base, fmt::format("{}-{}-{}-{}", pair.quote, parts.date, parts.strike, parts.letter));
}

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const OptionTrade& trade,
                                                                  const SymbolInfoMap& symbols) {
    return trade_of(trade, ent::Exchange::OkxOption, symbols);
}

std::expected<ent::market::UnifiedTicker, Error> into_unified(const OptionSummary& summary,
                                                             const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, summary.inst_id);
    if (info == nullptr)
        return std::unexpected(Error("Symbol not found"));
    auto time = time_of(summary.ts);
    if (!time)
        return std::unexpected(std::move(time.error()));
    ent::market::UnifiedTicker out;
    out.symbol = option_pair(*info);
    out.exchange = ent::Exchange::OkxOption;
    out.timestamp = *time;
    out.delta = summary.delta;
    out.gamma = summary.gamma;
    out.vega = summary.vega;
    out.theta = summary.theta;
    out.mark_iv = summary.mark_vol;
    out.bid_iv = summary.bid_vol.value_or(0.0);
    out.ask_iv = summary.ask_vol.value_or(0.0);
    return out;
}

vx_core::domain::exchanges::market_data::SubscriptionParams book_params(
    const std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams>& requested,
    ent::Exchange exchange) {
    vx_core::domain::exchanges::market_data::SubscriptionParams out;
    if (requested) {
        if (auto depth = requested->find("depth"); depth != requested->end())
            out["depth"] = depth->second;
        if (auto speed = requested->find("speed"); speed != requested->end())
            out["speed"] = speed->second + "ms";
    }
    if (out.find("depth") == out.end()) {
        auto depths = ent::order_book_depth(exchange);
        std::uint32_t deepest = 400;
        if (depths && !depths->empty())
            deepest = depths->back();
        out["depth"] = std::to_string(deepest);
    }
    return out;
}

} // namespace vx_exchanges::okx::ws::models
