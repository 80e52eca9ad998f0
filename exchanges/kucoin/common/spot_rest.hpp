#pragma once

// What KuCoin's spot and spot-margin REST clients share, written once and
// parameterised by the market: the symbol list (from the shared cache or one
// request), orders checked against the symbol's size limits, cancels, open
// orders, one order's state, trade-account balances per coin, order-book
// snapshots. Orders go through KuCoin's high-frequency order family, spot's
// (/api/v1/hf/orders...) or margin's (/api/v3/hf/margin/...), which replace
// the classic /api/v1/orders and /api/v1/margin/order. The markets differ in
// their Exchange value, their log target and their order family.
// Amendment and positions are not offered by either.
// https://www.kucoin.com/docs-new/api-3470188
// https://www.kucoin.com/docs-new/api-3470204

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/market_client.hpp"
#include "kit/order_state_source.hpp"
#include "kit/recent_map.hpp"
#include "kit/refusals.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "kucoin/common/market_state.hpp"
#include "kucoin/spotmargin/rest/models.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"

namespace vx_exchanges::kucoin::rest {

namespace spot_models = spot::rest::models;
namespace margin_models = spotmargin::rest::models;

inline constexpr std::string_view kSymbolsPath = "/api/v2/symbols";
inline constexpr std::string_view kAccountsPath = "/api/v1/accounts";
inline constexpr std::string_view kLevel2Path = "/api/v3/market/orderbook/level2";

// The paths of one high-frequency order family.
struct OrderPaths {
    std::string_view place;          // POST
    std::string_view orders;         // DELETE ?symbol= cancels the pair's; "/{orderId}" one order
    std::string_view client_order;   // followed by the client order id
    std::string_view active;         // GET ?symbol=
    std::string_view active_symbols; // GET
    bool trade_type;                 // whether lists and cancel-all name the trade type
};

// https://www.kucoin.com/docs-new/api-3470188 and its neighbours
inline constexpr OrderPaths kSpotOrders{"/api/v1/hf/orders", "/api/v1/hf/orders", "/api/v1/hf/orders/client-order/",
                                        "/api/v1/hf/orders/active", "/api/v1/hf/orders/active/symbols", false};
// https://www.kucoin.com/docs-new/api-3470204 and its neighbours
inline constexpr OrderPaths kMarginOrders{"/api/v3/hf/margin/order", "/api/v3/hf/margin/orders",
                                          "/api/v3/hf/margin/orders/client-order/", "/api/v3/hf/margin/orders/active",
                                          "/api/v3/hf/margin/order/active/symbols", true};
// The spot stop orders of a client order id ("Get Stop Order By ClientOid").
inline constexpr std::string_view kStopOrderByClientPath = "/api/v1/stop-order/queryOrderByClientOid";
// KuCoin's cross margin; its isolated margin is MARGIN_ISOLATED_TRADE.
inline constexpr std::string_view kMarginTradeType = "MARGIN_TRADE";

// What distinguishes the two markets.
struct SpotMarket {
    ent::Exchange exchange;      // KucoinSpot
    std::string_view log_target; // the client's module path
    bool margin;                 // every order borrows, on the margin order family
};

using PlacedOrder = ent::order::UnifiedOrder<spot_models::CreateOrderResult>;
using OpenOrder = ent::order::UnifiedOrder<spot_models::GetOrderResult>;

class SpotState : public MarketState<spot_models::SymbolInfoResult>, public kit::OrderStateSource {
public:
    using Config = RestConfig;

    // Spot: an order whose extra parameters name "auto_borrow" or
    // "auto_repay", or the trade type MARGIN_TRADE, goes to place_margin_order instead.
    boost::asio::awaitable<Result<PlacedOrder>> place_order(ent::order::OrderRequest request) const;
    // The spot client's margin form: a margin order with the borrowing flags.
    boost::asio::awaitable<Result<PlacedOrder>> place_margin_order(ent::order::OrderRequest request) const;
    // DELETE {orders}/{orderId}?symbol= or {client_order}{clientOid}?symbol=;
    // the pair is required ("Symbol is required!"); on spot, extra
    // parameters naming the trade type MARGIN_TRADE cancel on the margin
    // family. The venue record, as JSON: the id KuCoin names, the other one empty.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<boost::json::value>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    // Refused at once: "KucoinSpot does not support replace_order".
    boost::asio::awaitable<Result<PlacedOrder>> replace_order(ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    // The pair's active orders; without a pair, those of every pair KuCoin
    // names as having some, one request each. "side" and "type" in the
    // parameters keep the orders that match; on spot, "tradeType"
    // MARGIN_TRADE lists the margin family's.
    boost::asio::awaitable<Result<std::vector<OpenOrder>>> get_open_orders(std::optional<ent::CurrencyPair> symbol,
                                                                          Params params) const;
    // Refused at once: "Rest API does not support get open positions!".
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, Params params) const;
    // The trade accounts: one request, or one per coin asked for, in turn.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        Params params, std::optional<std::vector<std::string>> coins) const;
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(ent::CurrencyPair symbol,
                                                                                          Params params) const;
    // GET {orders}/{orderId}?symbol= or {client_order}{clientOid}?symbol=,
    // open or done, on the family the order was placed on (the spot
    // client's margin orders on the margin family); on spot, a client order
    // id none of them knows is asked of the stop orders
    // (kStopOrderByClientPath?clientOid=&symbol=), where a stop placed
    // under it waits; none when KuCoin does not know the order.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override;

    // The body of a new order, checked against the symbol (sends nothing).
    // `borrowing` is the spot client's margin form.
    Result<kit::Body> order_body(const ent::order::OrderRequest& request, bool borrowing) const;

    // The signed REST client, the host of the environment (every one is
    // served), then the symbol list from the shared cache (spot and spot
    // margin share it) or from one request whose list is stored there.
    static boost::asio::awaitable<Result<Parts>> build_parts(const SpotMarket& market, RestConfig config,
                                                             RequestLimits limits);

protected:
    SpotState(const SpotMarket& market, Parts parts);

    // The market's order family; on spot, the margin family when the
    // parameters name the trade type MARGIN_TRADE (the spot client's margin
    // form's orders).
    const OrderPaths& paths(const Params& params = std::nullopt) const;
    boost::asio::awaitable<Result<PlacedOrder>> send_order(ent::order::OrderRequest request, bool borrowing) const;
    boost::asio::awaitable<Result<std::vector<OpenOrder>>> open_orders_of(const OrderPaths& family,
                                                                          const std::string& symbol) const;
    boost::asio::awaitable<Result<std::optional<spot_models::GetOrderResult>>> one_order(
        const OrderPaths& family, const std::string& symbol, const ent::order::OrderId& order_id) const;
    boost::asio::awaitable<Result<std::optional<spot_models::StopOrderRecord>>> stop_order(
        const std::string& symbol, const std::string& client_order_id) const;
    // The spot client's orders known to be on the margin family (placed or
    // listed there), by order id and client order id: their state is asked
    // there, as KuCoin's spot query does not know them. Only the latest are
    // kept: an order forgotten is still found, by asking spot, then margin.
    void remember_margin(const std::string& order_id, const std::string& client_order_id) const;
    bool on_margin(const ent::order::OrderId& order_id) const;

    const SpotMarket* market_;
    mutable std::mutex margin_mutex_;
    static constexpr std::size_t kMarginOrdersKept = 4096;
    mutable kit::RecentMap<std::string, bool, kMarginOrdersKept> margin_orders_;
};

// A cancel reply read as the market's record: the id KuCoin names.
Result<ent::order::UnifiedOrder<spot_models::CancelOrderResult>> cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id, ent::Exchange exchange);

// The client of one market M (`static const SpotMarket& market()`).
template <typename M>
using SpotMarketClient = kit::MarketClient<SpotState, M>;

} // namespace vx_exchanges::kucoin::rest
