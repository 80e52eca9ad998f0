#pragma once

// The compile-time interface of a venue's raw REST connector. Its operations
// take and return the venue's own records (the types differ per venue) and
// fail with plain message errors (utils::Error), so the concept only requires
// that every operation exists; the unified interface is written on top of it.

namespace vx_core::domain::exchanges::rest_caller {

template <typename C>
concept RestClient = requires {
    &C::place_order;
    &C::cancel_order;
    &C::cancel_all_orders;
    &C::get_open_orders;
    &C::get_open_positions;
    &C::get_account_balance;
    &C::get_symbol_info;
    &C::replace_order;
    &C::get_order_book_snapshot;
};

} // namespace vx_core::domain::exchanges::rest_caller
