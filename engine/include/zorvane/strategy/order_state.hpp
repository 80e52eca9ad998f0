#pragma once

// The life of one strategy order in the order pool: entry created, entry
// (partly) filled, exits created, position (partly) closed.
//
// One record for all six states; which fields are meaningful depends on the
// state (see the table below). Keeping one shape lets the pool move an order
// between states without rebuilding it.
//
//   state                 entry_order  opened_trades  exit_orders  closed_trades
//   OpenCreated           yes          -              -            -
//   OpenPartiallyFilled   yes          >= 1           -            -
//   OpenFilled            yes          >= 1           -            -
//   CloseCreated          yes          >= 1           >= 1         -
//   ClosePartiallyFilled  yes          >= 1           >= 1         >= 1
//   CloseFilled           yes          >= 1           >= 1         >= 1

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorvane/strategy/order.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"

namespace zorvane::strategy {

struct OrderState {
    enum class Kind : std::uint8_t {
        OpenCreated = 0,
        OpenPartiallyFilled = 1,
        OpenFilled = 2,
        CloseCreated = 3,
        ClosePartiallyFilled = 4,
        CloseFilled = 5,
    };

    Kind kind = Kind::OpenCreated;
    Order entry_order;
    std::vector<Order> exit_orders;
    std::vector<trader::trade::OpenedTrade> opened_trades;
    std::vector<trader::trade::ClosedTrade> closed_trades;

    static OrderState open_created(Order entry) { return OrderState{Kind::OpenCreated, std::move(entry), {}, {}, {}}; }

    bool is(Kind k) const noexcept { return kind == k; }
    bool has_opened_trades() const noexcept { return kind != Kind::OpenCreated; }
    bool has_exit_orders() const noexcept { return kind >= Kind::CloseCreated; }
    bool has_closed_trades() const noexcept { return kind >= Kind::ClosePartiallyFilled; }

    friend bool operator==(const OrderState&, const OrderState&) = default;
};

// "OpenCreated" ...
std::string_view kind_name(OrderState::Kind kind) noexcept;
// "OrderState::OpenCreated" ...
std::string to_string(const OrderState& state);
// The state name with the fields that state has:
// OpenFilled { entry_order: Order { .. }, opened_trades: [..] }
std::string debug_string(const OrderState& state);

} // namespace zorvane::strategy
