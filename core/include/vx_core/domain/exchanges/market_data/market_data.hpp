#pragma once

// The compile-time interface of a venue's raw public stream connector:
// streams of the venue's own records. Tickers exist only on some venues, so
// they are not required here.

namespace vx_core::domain::exchanges::market_data {

template <typename C>
concept MarketData = requires {
    &C::order_book;
    &C::trade;
    &C::candle;
    &C::send_order_book_subscriptions;
    &C::send_trade_subscriptions;
    &C::send_candle_subscriptions;
};

} // namespace vx_core::domain::exchanges::market_data
