#pragma once

// What KuCoin's spot and spot-margin REST clients share, written once and
// parameterised by the market: the symbol list (from the shared cache or one
// request), orders checked against the symbol's size limits, cancels, open
// orders (one page), trade-account balances per coin, order-book snapshots.
// The markets differ in their Exchange value, their log target, their order
// path and extra parameters, and how a cancel reply is read. Amendment and
// positions are not offered by either.
// https://www.kucoin.com/docs/rest/spot-trading/orders/place-order
// https://www.kucoin.com/docs/rest/margin-trading/orders/place-margin-order

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/market_client.hpp"
#include "kit/order_state_source.hpp"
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
inline constexpr std::string_view kMarginOrderPath = "/api/v1/margin/order";
inline constexpr std::string_view kClientOrderPath = "/api/v1/order/client-order/";
inline constexpr std::string_view kAccountsPath = "/api/v1/accounts";
inline constexpr std::string_view kLevel2Path = "/api/v3/market/orderbook/level2";

// What distinguishes the two markets.
struct SpotMarket {
    ent::Exchange exchange;      // KucoinSpot
    std::string_view log_target; // the client's module path
    bool margin;                 // every order borrows, on the margin order path
};

using PlacedOrder = ent::order::UnifiedOrder<spot_models::CreateOrderResult>;
using OpenOrder = ent::order::UnifiedOrder<spot_models::GetOrderResult>;

class SpotState : public MarketState<spot_models::SymbolInfoResult>, public kit::OrderStateSource {
public:
    using Config = RestConfig;

    // Spot: an order whose extra parameters name "auto_borrow" or
    // "auto_repay" goes to place_margin_order instead.
    boost::asio::awaitable<Result<PlacedOrder>> place_order(ent::order::OrderRequest request) const;
    // The spot client's margin form: the spot order path with the borrowing flags.
    boost::asio::awaitable<Result<PlacedOrder>> place_margin_order(ent::order::OrderRequest request) const;
    // DELETE /api/v1/orders/{orderId} or /api/v1/order/client-order/{clientOid}.
    // The venue record, as JSON: spot keeps the ids cancelled, spot margin
    // one id pair.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<boost::json::value>>> cancel_order(
        ent::order::CancelOrderRequest request) const;
    // Refused at once: "KucoinSpot does not support replace_order".
    boost::asio::awaitable<Result<PlacedOrder>> replace_order(ent::order::ReplaceOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    // Active orders, the one page KuCoin answers.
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
    // GET /api/v1/orders/{orderId}, or /api/v1/order/client-order/{clientOid};
    // KuCoin answers the latter only while the order is active, so an order
    // it does not know there is looked for among the pair's ended orders
    // (GET /api/v1/orders?status=done, the newest page of the market's
    // trade type). None when KuCoin knows it nowhere.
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

    boost::asio::awaitable<Result<PlacedOrder>> send_order(ent::order::OrderRequest request, bool borrowing) const;
    const SpotMarket* market_;
};

// A cancel reply read as the market's record.
Result<ent::order::UnifiedOrder<spot_models::CancelOrderResult>> spot_cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id);
Result<ent::order::UnifiedOrder<margin_models::CancelOrderResult>> margin_cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id);

// The client of one market M (`static const SpotMarket& market()`).
template <typename M>
using SpotMarketClient = kit::MarketClient<SpotState, M>;

} // namespace vx_exchanges::kucoin::rest
