#pragma once

// The request protocol between the strategy handle (and the runtime, and the
// copy-trade server) on one side and the strategy task on the other. Every
// request carries a fresh UUID; its one response repeats it. Only plain values
// cross: an error arrives as its display text.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include <boost/uuid/uuid.hpp>

#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"
#include "zorvane/statistics/performance.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_size.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trade/position.hpp"

namespace zorvane::strategy::strategy {

using Uuid = boost::uuids::uuid;

struct StrategyRequest {
    struct Update {
        Uuid id;
        trader::market::MarketDataUpdate update;
    };
    struct HandleOrderUpdate {
        Uuid id;
        vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update;
    };
    struct Entry {
        Uuid id;
        OrderParams params;
    };
    struct Exit {
        Uuid id;
        std::string order_id;
        OrderSize size;
        std::optional<double> tp;
        std::optional<double> sl;
    };
    struct Order {
        Uuid id;
        OrderParams params;
    };
    struct Cancel {
        Uuid id;
        std::string order_id;
    };
    struct Close {
        Uuid id;
        std::string order_id;
        OrderSize order_size;
    };
    struct CloseAll {
        Uuid id;
    };
    struct GetOrderSize {
        Uuid id;
    };
    struct GetCurrentEquity {
        Uuid id;
    };
    struct GetCurrentAvailableBalance {
        Uuid id;
    };
    struct GetCurrentWalletBalance {
        Uuid id;
    };
    struct Position {
        Uuid id;
    };
    struct Performance {
        Uuid id;
    };

    using Variant = std::variant<Update, HandleOrderUpdate, Entry, Exit, Order, Cancel, Close, CloseAll, GetOrderSize,
                                 GetCurrentEquity, GetCurrentAvailableBalance, GetCurrentWalletBalance, Position,
                                 Performance>;
    Variant value;

    const Uuid& id() const noexcept {
        return std::visit([](const auto& v) -> const Uuid& { return v.id; }, value);
    }
};

// Success, or the error's text.
using TextResult = std::expected<void, std::string>;
template <typename T>
using TextResultOf = std::expected<T, std::string>;

struct StrategyResponse {
    using OrderResponse = vx_core::domain::exchanges::rest_caller::OrderResponse;

    template <typename R>
    struct Of {
        Uuid id;
        R response;
    };
    // One response type per request variant, same order. The four getters
    // carry their error text too: an empty series has no number to give.
    struct Update : Of<TextResult> {};
    struct HandleOrderUpdate : Of<TextResult> {};
    struct Entry : Of<TextResultOf<OrderResponse>> {};
    struct Exit : Of<TextResult> {};
    struct Order : Of<TextResultOf<OrderResponse>> {};
    struct Cancel : Of<TextResultOf<OrderResponse>> {};
    struct Close : Of<TextResult> {};
    struct CloseAll : Of<TextResult> {};
    struct GetOrderSize : Of<TextResultOf<double>> {};
    struct GetCurrentEquity : Of<TextResultOf<double>> {};
    struct GetCurrentAvailableBalance : Of<TextResultOf<double>> {};
    struct GetCurrentWalletBalance : Of<TextResultOf<double>> {};
    struct Position : Of<trader::trade::Position> {};
    struct Performance : Of<TextResultOf<statistics::Performance>> {};

    using Variant = std::variant<Update, HandleOrderUpdate, Entry, Exit, Order, Cancel, Close, CloseAll, GetOrderSize,
                                 GetCurrentEquity, GetCurrentAvailableBalance, GetCurrentWalletBalance, Position,
                                 Performance>;
    Variant value;

    const Uuid& id() const noexcept {
        return std::visit([](const auto& v) -> const Uuid& { return v.id; }, value);
    }
};

// Variant name, then the fields in braces: CloseAll { id: 67e5...-... }
std::string debug_string(const StrategyRequest& request);
std::string debug_string(const StrategyResponse& response);

} // namespace zorvane::strategy::strategy
