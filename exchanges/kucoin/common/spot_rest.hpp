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

class SpotState : public MarketState<spot_models::SymbolInfoResult> {
public:
    // Spot: an order whose extra parameters name "auto_borrow" or
    // "auto_repay" goes to place_margin_order instead.
    boost::asio::awaitable<Result<PlacedOrder>> place_order(ent::order::OrderRequest request) const;
    // The spot client's margin form: the spot order path with the borrowing flags.
    boost::asio::awaitable<Result<PlacedOrder>> place_margin_order(ent::order::OrderRequest request) const;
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
    // DELETE of one order by either id; the reply as sent.
    boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> delete_order(
        const ent::order::OrderId& id) const;

    const SpotMarket* market_;
};

// A cancel reply read: spot keeps the ids cancelled, spot margin one id pair.
Result<ent::order::UnifiedOrder<spot_models::CancelOrderResult>> spot_cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id);
Result<ent::order::UnifiedOrder<margin_models::CancelOrderResult>> margin_cancel_reply(
    const vx_core::client::rest::common::RestResponse& reply, const ent::order::OrderId& id);

// The client of one market M (`static const SpotMarket& market()`, and
// `using CancelRecord` naming the record of its cancels).
template <typename M>
class SpotMarketClient final : public kit::UnifiedRestAdapter<SpotMarketClient<M>>, public SpotState {
public:
    using CancelRecord = typename M::CancelRecord;

    static boost::asio::awaitable<Result<std::unique_ptr<SpotMarketClient>>> create(RestConfig config,
                                                                                    RequestLimits limits = {}) {
        auto parts = co_await build_parts(M::market(), std::move(config), limits);
        if (!parts)
            co_return std::unexpected(std::move(parts.error()));
        co_return std::unique_ptr<SpotMarketClient>(new SpotMarketClient(std::move(*parts)));
    }

    // DELETE /api/v1/orders/{orderId} or /api/v1/order/client-order/{clientOid}
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<CancelRecord>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        auto reply = co_await delete_order(request.order_id);
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        if constexpr (std::is_same_v<CancelRecord, margin_models::CancelOrderResult>)
            co_return margin_cancel_reply(*reply, request.order_id);
        else
            co_return spot_cancel_reply(*reply, request.order_id);
    }

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override { co_return base_url_; }
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::market().exchange; }
    std::string debug_string() const override { return state_debug_string(); }

private:
    explicit SpotMarketClient(Parts parts) : SpotState(M::market(), std::move(parts)) {}
};

} // namespace vx_exchanges::kucoin::rest
