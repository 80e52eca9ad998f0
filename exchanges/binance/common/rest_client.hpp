#pragma once

// The REST client of one Binance spot-family market (spot, cross margin),
// written once over the market's declarations M:
//
//   struct SpotMarket {
//       using CreateOrderResult = ...;   // the market's reply records
//       using CancelOrderResult = ...;
//       using GetOrderResult = ...;
//       static const Market& market() noexcept;
//       // The open-order query from the caller's pair and extra parameters.
//       static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>&,
//                                                   const std::optional<ent::order::ExtraParams>&);
//   };
//
// It serves the venue interface (the operations below), through the kit's
// adapter the unified one, and the query of one order's state. Amending orders and positions are refused
// at once and send nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/models/account_trade.hpp"
#include "binance/common/rest.hpp"
#include "kit/order_state_source.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"

namespace vx_exchanges::binance::rest {

template <typename M>
class MarketClient final : public kit::UnifiedRestAdapter<MarketClient<M>>,
                           public ClientState,
                           public kit::OrderStateSource {
public:
    // Builds the signer (5000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache, or with one exchange-information
    // request whose record is then stored there. Fails for Demo before
    // anything is asked. `limits` are the generic client's (tests shorten them).
    static boost::asio::awaitable<Result<std::unique_ptr<MarketClient>>> create(RestConfig config,
                                                                                RequestLimits limits = {}) {
        return create_client<MarketClient>(M::market(), std::move(config), limits);
    }

    explicit MarketClient(Parts parts) : ClientState(M::market(), std::move(parts)) {}

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override { co_return base_url_; }
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::market().identity.exchange; }
    std::string debug_string() const override { return state_debug_string(); }

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const {
        return send_order<typename M::CreateOrderResult>(std::move(request));
    }
    // Always refused: "BinanceSpot does not support replace_order".
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest) const {
        co_return std::unexpected(replace_refusal());
    }
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        return send_cancel<typename M::CancelOrderResult>(std::move(request));
    }
    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<typename M::GetOrderResult>>>>
    get_open_orders(std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        auto query = M::open_orders_query(symbol, params);
        if (!query)
            co_return std::unexpected(std::move(query.error()));
        co_return co_await send_open_orders<typename M::GetOrderResult>(std::move(*query));
    }
    // Always refused: "Rest API does not support get open positions!".
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
        co_return std::unexpected(vx_core::utils::Error("Rest API does not support get open positions!"));
    }
    // The order as the market's order stream would report it now, open or
    // recently ended (GET of the order endpoint by the id the caller
    // holds); none when Binance does not know it. A buy that has filled
    // carries what its trades paid in the base asset (GET of the trade list
    // by its order id), as the stream's reports sum it.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override {
        const std::string venue = symbol.base + symbol.quote;
        auto record =
            co_await query_order_at<typename M::GetOrderResult>(M::market().order_path, venue, order_id, "origClientOrderId");
        auto state = state_of(std::move(record), M::market().identity.exchange, symbol);
        if (!state || !*state || (*state)->side != ent::order::OrderSide::Buy || !((*state)->filled_size > 0.0))
            co_return state;
        kit::Query params{{"symbol", venue}, {"orderId", (*state)->exchange_order_id}};
        auto trades = co_await kit::send_query_reply<std::vector<models::AccountTrade>>(
            rest_client_, HTTPMethod::Get, request_uri(M::market().trades_path, params, true),
            labels("query_trades", "Query the trades of order " + (*state)->exchange_order_id, "Unable to parse trades: "));
        if (!trades)
            co_return std::unexpected(std::move(trades.error()));
        (*state)->base_fee = models::paid_in(std::span<const models::AccountTrade>(*trades), symbol.base);
        auto checked = models::sensible(std::move(**state));
        if (!checked)
            co_return std::unexpected(std::move(checked.error()));
        co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*checked));
    }

    using ClientState::cancel_all_orders;
    using ClientState::get_account_balance;
    using ClientState::get_order_book_snapshot;
    using ClientState::get_symbol_info;
};

} // namespace vx_exchanges::binance::rest
