#include "market_collector/subscriptions.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace market_collector::interactor {
namespace {

std::string text_map(const std::optional<TextMap>& map) {
    if (!map)
        return "None";
    std::vector<std::string> pairs;
    for (const auto& [key, value] : *map)
        pairs.push_back(fmt::format("{:?}: {:?}", key, value));
    return fmt::format("Some({{{}}})", fmt::join(pairs, ", "));
}

template <typename Element>
std::string elements(const std::vector<Element>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& element : list)
        out.push_back(debug_string(element));
    return fmt::format("[{}]", fmt::join(out, ", "));
}

} // namespace

std::string debug_string(const std::pair<ent::Exchange, OrderBookSubscriptionParams>& element) {
    return fmt::format("({}, {})", ent::debug_string(element.first),
                       vx_core::domain::exchanges::market_aggregator::debug_string(element.second));
}

std::string debug_string(const std::tuple<ent::Exchange, ent::CurrencyPair, OrderBookSubscriptionParams>& element) {
    return fmt::format("({}, {}, {})", ent::debug_string(std::get<0>(element)), ent::debug_string(std::get<1>(element)),
                       vx_core::domain::exchanges::market_aggregator::debug_string(std::get<2>(element)));
}

std::string debug_string(
    const std::tuple<ent::Exchange, ent::CurrencyPair, ent::market::Interval, std::optional<TextMap>>& element) {
    return fmt::format("({}, {}, {}, {})", ent::debug_string(std::get<0>(element)),
                       ent::debug_string(std::get<1>(element)), ent::market::debug_string(std::get<2>(element)),
                       text_map(std::get<3>(element)));
}

std::string debug_string(const std::tuple<ent::Exchange, ent::CurrencyPair, std::optional<TextMap>>& element) {
    return fmt::format("({}, {}, {})", ent::debug_string(std::get<0>(element)), ent::debug_string(std::get<1>(element)),
                       text_map(std::get<2>(element)));
}

std::string debug_string(const AggregatedOrderBookSubscription& record) {
    return fmt::format("AggregatedOrderBookSubscription {{ exchanges: {}, symbol: {}, depth: {} }}",
                       elements(record.exchanges), ent::debug_string(record.symbol), record.depth);
}

std::string debug_string(const OrderBookSubscription& record) {
    return fmt::format("OrderBookSubscription {{ exchanges: {} }}", elements(record.exchanges));
}

std::string debug_string(const CandleSubscription& record) {
    return fmt::format("CandleSubscription {{ exchanges: {} }}", elements(record.exchanges));
}

std::string debug_string(const TradeSubscription& record) {
    return fmt::format("TradeSubscription {{ exchanges: {} }}", elements(record.exchanges));
}

} // namespace market_collector::interactor
