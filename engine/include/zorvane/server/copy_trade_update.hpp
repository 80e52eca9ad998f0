#pragma once

// One follower event of the copy-trade server: a trade the follower opened or
// closed, or a market update of its trader.

#include <string>
#include <variant>

#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"

namespace zorvane::server {

struct CopyTradeUpdate {
    template <typename D>
    struct Of {
        std::string user_id;
        std::string copy_trade_id;
        D data;
    };
    struct OpenedTrade : Of<trader::trade::OpenedTrade> {};
    struct ClosedTrade : Of<trader::trade::ClosedTrade> {};
    struct MarketUpdate : Of<trader::market::MarketUpdate> {};

    std::variant<OpenedTrade, ClosedTrade, MarketUpdate> value;
};

// OpenedTrade { user_id: "..", copy_trade_id: "..", data: .. }
std::string debug_string(const CopyTradeUpdate& update);

} // namespace zorvane::server
