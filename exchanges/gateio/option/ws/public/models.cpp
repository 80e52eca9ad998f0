#include "gateio/option/ws/public/models.hpp"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::gateio::option::ws::public_::models {

namespace {

namespace market = ent::market;

std::expected<vx_core::utils::time::UtcDateTime, Error> time_of(std::uint64_t millis) {
    const auto time = millis > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                          ? std::nullopt
                          : vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!time)
        return std::unexpected(Error(fmt::format("time out of range: {} ms", millis)));
    return *time;
}

std::string date_code(vx_core::utils::time::UtcDateTime time) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

std::vector<market::Level> levels(const std::vector<Level>& in) {
    std::vector<market::Level> out;
    out.reserve(in.size());
    for (const Level& level : in)
        out.push_back(market::Level{level.p, static_cast<double>(level.s), market::LevelAction::Update});
    return out;
}

} // namespace

std::expected<ent::CurrencyPair, Error> option_symbol(const std::string& contract, const SymbolInfoMap& symbols) {
    const auto found = symbols.find(contract);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("cannot find symbol info for symbol: {}", contract)));
    const market::UnifiedSymbolInfo& info = found->second;
    if (!info.option_info)
        return info.symbol;
    const market::UnifiedOptionInfo& option = *info.option_info;
    return ent::CurrencyPair(info.symbol.base,
                             fmt::format("{}-{}-{}-{}", info.symbol.quote, date_code(option.delivery_time),
                                         vx_core::utils::display_float(option.price),
                                         option.option_type == market::OptionType::Call ? "C" : "P"));
}

std::expected<market::UnifiedOrderBook, Error> into_unified(const BookMessage& message, const SymbolInfoMap& symbols) {
    auto symbol = option_symbol(message.data.symbol, symbols);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    market::UnifiedOrderBook out;
    if (message.event == "all")
        out.data_type = market::OrderBookDataType::Snapshot;
    else if (message.event == "update")
        out.data_type = market::OrderBookDataType::Delta;
    else
        return std::unexpected(Error(fmt::format("invalid data type: {}", message.event)));
    auto time = time_of(message.data.t);
    if (!time)
        return std::unexpected(std::move(time.error()));
    out.symbol = std::move(*symbol);
    out.last_update_time = *time;
    out.last_update_id = message.data.last_update_id;
    out.bids = levels(message.data.b);
    out.asks = levels(message.data.a);
    out.exchange = ent::Exchange::GateIoOption;
    return out;
}

std::expected<market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols) {
    auto symbol = option_symbol(trade.contract, symbols);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    auto time = time_of(trade.create_time_ms);
    if (!time)
        return std::unexpected(std::move(time.error()));
    market::UnifiedPublicTrade out;
    out.symbol = std::move(*symbol);
    out.id = std::to_string(trade.id);
    out.price = trade.price;
    out.quantity = trade.size;
    out.side = trade.size < 0 ? ent::order::OrderSide::Sell : ent::order::OrderSide::Buy;
    out.timestamp = *time;
    out.exchange = ent::Exchange::GateIoOption;
    return out;
}

std::expected<market::UnifiedTicker, Error> into_unified(const TickerMessage& message, const SymbolInfoMap& symbols) {
    auto symbol = option_symbol(message.data.name, symbols);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1000;
    if (message.time > kMaxSeconds)
        return std::unexpected(Error(fmt::format("time out of range: {} s", message.time)));
    auto time = time_of(message.time * 1000);
    if (!time)
        return std::unexpected(std::move(time.error()));
    const Ticker& t = message.data;
    market::UnifiedTicker out;
    out.symbol = std::move(*symbol);
    out.exchange = ent::Exchange::GateIoOption;
    out.timestamp = *time;
    out.delta = t.delta;
    out.gamma = t.gamma;
    out.vega = t.vega;
    out.theta = t.theta;
    out.ask_iv = t.ask_iv;
    out.bid_iv = t.bid_iv;
    out.mark_iv = t.mark_iv;
    return out;
}

} // namespace vx_exchanges::gateio::option::ws::public_::models
