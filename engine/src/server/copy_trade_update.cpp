#include "zorvane/server/copy_trade_update.hpp"

#include <fmt/format.h>

#include "log_text.hpp"
#include "zorvane/statistics/value_with_time.hpp"

namespace zorvane::server {

namespace {

std::string data_text(const trader::trade::OpenedTrade& trade) { return trader::trade::debug_string(trade); }
std::string data_text(const trader::trade::ClosedTrade& trade) { return trader::trade::debug_string(trade); }
std::string data_text(const trader::market::MarketUpdate& update) {
    return fmt::format("({}, {})", statistics::debug_string(update.first), statistics::debug_string(update.second));
}

template <typename V>
std::string text(std::string_view name, const V& v) {
    // Both ids come from a client: escaped and cut, as any such value in a log line.
    return fmt::format("{} {{ user_id: \"{}\", copy_trade_id: \"{}\", data: {} }}", name, detail::log_text(v.user_id),
                       detail::log_text(v.copy_trade_id), data_text(v.data));
}

} // namespace

std::string debug_string(const CopyTradeUpdate& update) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, CopyTradeUpdate::OpenedTrade>)
                return text("OpenedTrade", v);
            else if constexpr (std::is_same_v<V, CopyTradeUpdate::ClosedTrade>)
                return text("ClosedTrade", v);
            else
                return text("MarketUpdate", v);
        },
        update.value);
}

} // namespace zorvane::server
