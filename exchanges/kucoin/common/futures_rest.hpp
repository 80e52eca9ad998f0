#pragma once

// What KuCoin's USDT-margined (linear) and coin-margined (inverse) futures
// REST clients share, written once and parameterised by the market: the
// market's contracts (from the shared cache or one request), orders sized in
// whole contracts (stop orders with their trigger), cancels, open orders
// (every page), positions, the account overview per settlement coin,
// order-book snapshots and the funding rate of a contract. The markets differ in their Exchange
// value and family, their log target, how an order's quantity counts (base
// asset or contracts) and whether they serve a snapshot. Amendment is not
// offered.
// https://www.kucoin.com/docs/rest/futures-trading/orders/place-order

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/market_client.hpp"
#include "kit/order_state_source.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "kucoin/common/futures_models.hpp"
#include "kucoin/common/market_state.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"

namespace vx_exchanges::kucoin::rest {

namespace futures_models = futures::models;

// Futures orders: POST to place, GET to list, followed by "/" and the id one
// order (GET) or its cancel (DELETE).
inline constexpr std::string_view kOrdersPath = "/api/v1/orders";
inline constexpr std::string_view kContractsPath = "/api/v1/contracts/active";
inline constexpr std::string_view kContractPath = "/api/v1/contracts/";
inline constexpr std::string_view kAccountOverviewPath = "/api/v1/account-overview";
inline constexpr std::string_view kFuturesLevel2Path = "/api/v1/level2/snapshot";
inline constexpr std::string_view kFuturesClientOrderPath = "/api/v1/orders/client-order/";
inline constexpr std::string_view kFuturesCancelAllPath = "/api/v3/orders";
inline constexpr std::string_view kPositionsPath = "/api/v1/positions";

struct FuturesMarket {
    ent::Exchange exchange;      // KucoinLinear
    API api;                     // LinearContract
    std::string_view log_target; // the client's module path
    futures_models::SizeRule size_rule;
    bool inverse;                // the market's contracts are KuCoin's inverse ones
    bool serves_order_book;
};

using FuturesPlaced = ent::order::UnifiedOrder<futures_models::CreateOrderResult>;
using FuturesCancelled = ent::order::UnifiedOrder<futures_models::CancelOrderResult>;
using FuturesOpenOrder = ent::order::UnifiedOrder<futures_models::GetOrderResult>;

class FuturesState : public MarketState<futures_models::SymbolInfoResult>, public kit::OrderStateSource {
public:
    using Config = RestConfig;

    boost::asio::awaitable<Result<FuturesPlaced>> place_order(ent::order::OrderRequest request) const;
    // Refused at once: "KucoinLinear does not support replace_order".
    boost::asio::awaitable<Result<FuturesPlaced>> replace_order(ent::order::ReplaceOrderRequest request) const;
    // By venue order id; by client order id only with the request's pair
    // ("Symbol is required!"), giving back the client order id and an empty
    // list of venue ids.
    boost::asio::awaitable<Result<FuturesCancelled>> cancel_order(ent::order::CancelOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    // Every page of the account's open orders (of the pair, when one is
    // given); the parameters may name side, type, startAt, endAt, pageSize.
    boost::asio::awaitable<Result<std::vector<FuturesOpenOrder>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, Params params) const;
    // The market's positions (of the pair, when one is given), in the base
    // asset (USDT-margined) or contracts (coin-margined).
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, Params params) const;
    // One account overview per coin asked for, in turn; without coins, one
    // per settlement currency of the market's contracts. BTC is KuCoin's
    // XBT, asked and told by the engine's name.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        Params params, std::optional<std::vector<std::string>> coins) const;
    // The settlement currencies of the market's contracts, sorted; USDT (XBT
    // on an inverse market) when it lists none.
    std::vector<std::string> settlement_currencies() const;
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(ent::CurrencyPair symbol,
                                                                                          Params params) const;
    // GET /api/v1/orders/{orderId} or /api/v1/orders/byClientOid?clientOid=,
    // open or ended; none when KuCoin does not know the order.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override;
    // The contract's funding state, asked anew on every call.
    boost::asio::awaitable<std::expected<futures_models::FundingRate, vx_core::domain::exchanges::common::ExchangeError>>
    get_fundingrate(ent::CurrencyPair symbol) const;

    // The body of a new order, checked against the contract (sends nothing).
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;

    // The signed REST client, the futures host of the environment (every
    // one is served), then the market's contracts from the shared cache
    // under a key naming the family, or from one request whose contracts of
    // the market are stored there.
    static boost::asio::awaitable<Result<Parts>> build_parts(const FuturesMarket& market, RestConfig config,
                                                             RequestLimits limits);

protected:
    FuturesState(const FuturesMarket& market, Parts parts);

    std::string symbol_of(const ent::CurrencyPair& pair) const { return pair.symbol_by_exchange(market_->exchange); }
    // The whole contracts an order asks for (sends nothing).
    Result<double> contracts_for(const futures_models::SymbolInfoResult& contract, double quantity) const;
    boost::asio::awaitable<Result<FuturesCancelled>> cancel_by_client_id(ent::order::CancelOrderRequest request) const;
    FuturesOpenOrder open_order_of(futures_models::GetOrderResult item) const;

    const FuturesMarket* market_;
};

// The client of one market M (`static const FuturesMarket& market()`).
template <typename M>
using FuturesMarketClient = kit::MarketClient<FuturesState, M>;

} // namespace vx_exchanges::kucoin::rest
