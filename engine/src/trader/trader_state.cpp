#include "zorvane/trader/trader_state.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader {

using vx_core::utils::debug_text;

vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo TraderState::default_symbol_info() {
    vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo info;
    info.symbol = vx_core::domain::exchanges::entities::CurrencyPair("BTC", "USDT");
    return info;
}

std::string debug_string(const OrderMetadata& metadata) {
    std::string out = "{";
    bool first = true;
    for (const auto& [client_id, entry] : metadata) {
        if (!first)
            out += ", ";
        first = false;
        out += fmt::format("{}: ({}, {})", debug_text(client_id), debug_text(entry.first), debug_text(entry.second));
    }
    return out + "}";
}

std::string debug_string(const OrderPool& pool) {
    std::string out = "{";
    bool first = true;
    for (const auto& [id, state] : pool) {
        if (!first)
            out += ", ";
        first = false;
        out += debug_text(id) + ": " + debug_string(state);
    }
    return out + "}";
}

std::string debug_string(const StopOrders& stops) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, list] : stops) {
        if (!first)
            out += ", ";
        first = false;
        out += fmt::format("({}, {}): [", debug_text(key.order_price), debug_text(key.trigger_price));
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i != 0)
                out += ", ";
            out += fmt::format("({}, {})", debug_text(list[i].first), debug_text(list[i].second));
        }
        out += "]";
    }
    return out + "}";
}

std::string debug_string(const TraderState& s) {
    return fmt::format(
        "TraderState {{ bot_id: {}, exchange: {}, initial_capital: {}, leverage: {}, slippage: {}, maker_fees: {}, "
        "taker_fees: {}, symbol_info: {}, wallet_balances: {}, available_balances: {}, equities: {}, drawdowns: {}, "
        "opened_trades: {}, closed_trades: {}, market: {}, order_metadata: {}, order_pool: {}, stop_orders: {}, "
        "current_entry_order: {} }}",
        utils::uuid_text(s.bot_id), debug_text(s.exchange), debug_text(s.initial_capital), debug_text(s.leverage),
        debug_text(s.slippage), debug_text(s.maker_fees), debug_text(s.taker_fees), debug_text(s.symbol_info),
        debug_text(s.wallet_balances), debug_text(s.available_balances), debug_text(s.equities),
        debug_text(s.drawdowns), debug_text(s.opened_trades), debug_text(s.closed_trades), debug_text(s.market),
        debug_string(s.order_metadata), debug_string(s.order_pool), debug_string(s.stop_orders),
        debug_text(s.current_entry_order));
}

std::optional<std::pair<vx_core::domain::exchanges::entities::order::ClientOrderId, OrderMetadataEntry>>
find_registered(const OrderMetadata& metadata, const vx_core::domain::exchanges::entities::order::OrderId& order_id) {
    if (const auto* by_client = order_id.client_order_id()) {
        if (const OrderMetadataEntry* entry = metadata.find(*by_client))
            return std::pair(*by_client, *entry);
        return std::nullopt;
    }
    for (const auto& [cid, entry] : metadata)
        if (entry.second == *order_id.exchange_order_id())
            return std::pair(cid, entry);
    return std::nullopt;
}

bool holds_stop_order(const StopOrders& stops, std::string_view client_order_id) {
    for (const auto& [key, list] : stops)
        for (const StopOrder& stop : list)
            if (stop.first.value == client_order_id)
                return true;
    return false;
}

bool is_stop_of(const StopOrder& stop, std::string_view id) {
    const auto& extra = stop.second.extra_params;
    if (!extra)
        return false;
    const auto param = extra->find("id");
    return param != extra->end() && param->second == id;
}

bool holds_stop_order_of(const StopOrders& stops, std::string_view id) {
    for (const auto& [key, list] : stops)
        for (const StopOrder& stop : list)
            if (is_stop_of(stop, id))
                return true;
    return false;
}

} // namespace zorvane::trader
