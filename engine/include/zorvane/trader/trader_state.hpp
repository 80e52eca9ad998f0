#pragma once

// The one bookkeeping record of a trader, read and written by the strategies,
// the order pool, the simulator and the statistics. Both traders keep it
// inline; only the task that owns the trader touches it, so nothing locks it.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_symbol_info.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "zorvane/statistics/value_with_time.hpp"
#include "zorvane/strategy/order_params.hpp"
#include "zorvane/strategy/order_state.hpp"
#include "zorvane/trader/common/valuation.hpp"
#include "zorvane/trader/market/market_data.hpp"
#include "zorvane/trader/trade/closed_trade.hpp"
#include "zorvane/trader/trade/opened_trade.hpp"
#include "zorvane/utils/insertion_ordered_map.hpp"

namespace zorvane::trader {

// Transparent: the books are looked up by an update's id text as it came.
struct ClientOrderIdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    std::size_t operator()(const vx_core::domain::exchanges::entities::order::ClientOrderId& id) const noexcept {
        return (*this)(std::string_view(id.value));
    }
};

struct ClientOrderIdEqual {
    using is_transparent = void;
    static std::string_view text(std::string_view id) noexcept { return id; }
    static std::string_view text(const vx_core::domain::exchanges::entities::order::ClientOrderId& id) noexcept {
        return id.value;
    }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
        return text(a) == text(b);
    }
};

// The stop-order book's key: (order price, trigger price), ordered as floats
// in IEEE total order so that every key, NaN included, has one place.
struct StopKey {
    double order_price = 0.0;
    double trigger_price = 0.0;

    friend bool operator==(const StopKey& a, const StopKey& b) noexcept {
        return std::strong_order(a.order_price, b.order_price) == 0 &&
               std::strong_order(a.trigger_price, b.trigger_price) == 0;
    }
    friend std::strong_ordering operator<=>(const StopKey& a, const StopKey& b) noexcept {
        if (const auto c = std::strong_order(a.order_price, b.order_price); c != 0)
            return c;
        return std::strong_order(a.trigger_price, b.trigger_price);
    }
};

// Strategy order id and exchange order id of one placed order.
using OrderMetadataEntry = std::pair<std::string, vx_core::domain::exchanges::entities::order::ExchangeOrderId>;
using OrderMetadata = utils::InsertionOrderedMap<vx_core::domain::exchanges::entities::order::ClientOrderId,
                                                 OrderMetadataEntry, ClientOrderIdHash, ClientOrderIdEqual>;
// Strategy order id -> its state.
using OrderPool = utils::InsertionOrderedMap<std::string, strategy::OrderState>;
using StopOrder = std::pair<vx_core::domain::exchanges::entities::order::ClientOrderId,
                            vx_core::domain::exchanges::entities::order::OrderRequest>;
// Pending stop orders by price; each list in placing order.
using StopOrders = std::map<StopKey, std::vector<StopOrder>>;
using Series = std::vector<statistics::ValueWithTime<double>>;

struct TraderState {
    boost::uuids::uuid bot_id{}; // stamped into every client order id; nil by default
    vx_core::domain::exchanges::entities::Exchange exchange = vx_core::domain::exchanges::entities::Exchange::BybitLinear;
    double initial_capital = 0.0;
    double leverage = 0.0;
    double slippage = 0.0;   // percent; simulated fills only
    double maker_fees = 0.0; // fraction of the notional, orders priced at their own limit
    double taker_fees = 0.0; // fraction of the notional, orders priced from the market
    vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo symbol_info = default_symbol_info();
    Series wallet_balances;    // newest last
    Series available_balances; // newest last
    Series equities;           // wallet balance plus unrealised profit
    Series drawdowns;          // initial capital minus the equity of the same instant
    std::vector<trade::OpenedTrade> opened_trades;
    std::vector<trade::ClosedTrade> closed_trades;
    market::MarketData market;
    OrderMetadata order_metadata;
    OrderPool order_pool;
    StopOrders stop_orders;
    std::optional<strategy::OrderParams> current_entry_order;
    // The coin the balances, margins, fees and profits are counted in: the
    // quote coin, or a live run's margin coin on an inverse market. Left out
    // of the debug text.
    common::Valuation valuation = common::Valuation::linear();

    // Symbol BTC/USDT with every other field zero or absent.
    static vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo default_symbol_info();
};

// "TraderState { bot_id: .., exchange: .., ... current_entry_order: .. }", the
// 19 fields in declaration order.
std::string debug_string(const TraderState& state);
std::string debug_string(const OrderMetadata& metadata);

// The register entry of an order named by either of its ids, with its client
// order id; by exchange order id, the first entry that holds it.
std::optional<std::pair<vx_core::domain::exchanges::entities::order::ClientOrderId, OrderMetadataEntry>>
find_registered(const OrderMetadata& metadata, const vx_core::domain::exchanges::entities::order::OrderId& order_id);
// Whether a stop order waits in the book under this client order id.
bool holds_stop_order(const StopOrders& stops, std::string_view client_order_id);
// Whether `stop` is of the strategy order `id` (the "id" its request carries).
bool is_stop_of(const StopOrder& stop, std::string_view id);
// Whether a stop order of the strategy order `id` waits in the book.
bool holds_stop_order_of(const StopOrders& stops, std::string_view id);
std::string debug_string(const OrderPool& pool);
std::string debug_string(const StopOrders& stops);

} // namespace zorvane::trader
