#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/strategy/order.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_size.hpp"
#include "zorvane/strategy/order_state.hpp"

namespace zorvane::strategy {

using vx_core::utils::debug_text;

std::string debug_string(const StopParams& p) {
    return fmt::format("StopParams {{ trigger_price: {}, trigger_direction: {} }}", debug_text(p.trigger_price),
                       debug_text(p.trigger_direction));
}

std::string debug_string(const OrderParams& p) {
    return fmt::format("OrderParams {{ id: {}, side: {}, quantity: {}, limit: {}, stop: {}, hedge: {}, reduce: {}, "
                       "market_price: {} }}",
                       debug_text(p.id), debug_text(p.side), debug_text(p.quantity), debug_text(p.limit),
                       debug_text(p.stop), debug_text(p.hedge), debug_text(p.reduce), debug_text(p.market_price));
}

std::string debug_string(const OrderSize& s) {
    const char* name = s.unit == OrderSize::Unit::Base ? "Base" : s.unit == OrderSize::Unit::Quote ? "Quote"
                                                                                                    : "Percentage";
    return fmt::format("{} {{ value: {} }}", name, debug_text(s.value));
}

std::string debug_string(const Order& o) {
    return fmt::format("Order {{ params: {}, created_at: {} }}", debug_text(o.params), debug_text(o.created_at));
}

std::string_view kind_name(OrderState::Kind kind) noexcept {
    switch (kind) {
    case OrderState::Kind::OpenCreated:
        return "OpenCreated";
    case OrderState::Kind::OpenPartiallyFilled:
        return "OpenPartiallyFilled";
    case OrderState::Kind::OpenFilled:
        return "OpenFilled";
    case OrderState::Kind::CloseCreated:
        return "CloseCreated";
    case OrderState::Kind::ClosePartiallyFilled:
        return "ClosePartiallyFilled";
    case OrderState::Kind::CloseFilled:
        return "CloseFilled";
    }
    return "OpenCreated";
}

std::string to_string(const OrderState& state) { return fmt::format("OrderState::{}", kind_name(state.kind)); }

std::string debug_string(const OrderState& s) {
    std::string out = fmt::format("{} {{ entry_order: {}", kind_name(s.kind), debug_string(s.entry_order));
    if (s.has_exit_orders())
        out += ", exit_orders: " + debug_text(s.exit_orders);
    if (s.has_opened_trades())
        out += ", opened_trades: " + debug_text(s.opened_trades);
    if (s.has_closed_trades())
        out += ", closed_trades: " + debug_text(s.closed_trades);
    return out + " }";
}

} // namespace zorvane::strategy
