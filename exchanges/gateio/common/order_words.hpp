#pragma once

// The words Gate.io writes on its orders and positions, read so that one it
// adds later never makes a reply or a push unreadable: an unknown time in
// force is UNKNOWN, an unknown end is an end, an unknown position mode is
// read by the size's sign.
// https://www.gate.io/docs/developers/apiv4/en/#futuresorder
// https://www.gate.io/docs/developers/apiv4/en/#order

#include <optional>
#include <string>
#include <string_view>

#include "kit/unknown_name.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"

namespace vx_exchanges::gateio::models {

// gtc, ioc, poc (post-only) and fok, as futures "tif" and spot
// "time_in_force" write them; nothing else.
std::optional<vx_core::domain::exchanges::entities::order::TimeInForce> time_in_force_from_gateio(
    std::string_view name) noexcept;

using TimeInForceName = kit::UnknownNameAs<vx_core::domain::exchanges::entities::order::TimeInForce,
                                           &time_in_force_from_gateio,
                                           vx_core::domain::exchanges::entities::order::TimeInForce::UNKNOWN>;

// Whether an order of this time in force rests on the book (Limit) rather
// than takes (Market): GTC and post-only rest, IOC and FOK take; one of a
// time in force we do not know rests when it has a price (a price of 0 is
// Gate.io's market order).
bool rests(vx_core::domain::exchanges::entities::order::TimeInForce tif, double price) noexcept;

// A contract order's status from "finish_as" (any case) and, where the
// record has it, "status" ("open" or "finished"): "_new" is Created, "open"
// waits (Created until some of the size is filled, then PartiallyFilled),
// "_update" is PartiallyFilled, "filled" and "auto_deleveraged" are Filled,
// the documented cancels Cancelled. A word we do not know ends the order
// unless "status" says it is open: Filled with nothing left, else Cancelled.
vx_core::domain::exchanges::entities::order::OrderStatus finish_status(std::string_view finish_as,
                                                                       std::string_view status, double size,
                                                                       double left) noexcept;

// "single" is one-way and "dual_long" / "dual_short" hedge positions as
// Gate.io documents; the BTC-settled "hedge" takes its side from the size's
// sign; a mode we do not know is read as one-way, by the size's sign.
vx_core::domain::exchanges::entities::position::PositionSide position_side(std::string_view mode,
                                                                          double size) noexcept;

// The client order id an order's "text" carries: the text where it is one
// (Gate.io's rule: "prefixed with `t-`"), else none. Gate.io writes the
// order's source there for an order placed without one ("web", "api",
// "app", "apiv4", "-", ...), the same for every such order, so it names no
// order.
std::string client_order_id_of(std::string_view text);

} // namespace vx_exchanges::gateio::models
