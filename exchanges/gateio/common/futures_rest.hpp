#pragma once

// What Gate.io's USDT- and BTC-settled futures REST clients share, written
// once and parameterised by the market: the signer, the REST client, the
// futures host (shared with options, so the cache key names the market),
// the contract list from the shared cache or one request, and the symbol
// information answered from memory, plain orders sized in contracts, their
// amendments, cancels and listing, trigger (stop) orders, positions and the
// cross-margin balance. Gate.io futures serve no order-book snapshot here.
// https://www.gate.io/docs/developers/apiv4/en/#futures

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "gateio/common/contract.hpp"
#include "gateio/common/fr_model.hpp"
#include "gateio/common/spot_rest.hpp"
#include "gateio/common/futures_models.hpp"
#include "gateio/common/placed_triggers.hpp"
#include "gateio/common/sent_trigger.hpp"

namespace vx_exchanges::gateio::rest {

struct FuturesMarket {
    ent::Exchange exchange;      // GateIoLinear
    API api;                     // LinearContract
    std::string_view settle;     // "usdt", the path segment
    gateio::models::Settlement settlement;
    std::string_view log_target;
};

using FuturesOrder = ent::order::UnifiedOrder<gateio::models::FuturesOrder>;

class FuturesState : public fr_model::FundingRateClient, public kit::OrderStateSource {
public:
    using Config = RestConfig;

    boost::asio::awaitable<std::expected<fr_model::FundingRate, vx_core::domain::exchanges::common::ExchangeError>>
    get_fundingrate(const ent::CurrencyPair& symbol) const override {
        // The pair is copied before the request is awaited.
        return funding_rate(symbol);
    }

    boost::asio::awaitable<Result<FuturesOrder>> place_order(ent::order::OrderRequest request) const;
    // The new size (contracts, signed by the side) and price in the body.
    boost::asio::awaitable<Result<FuturesOrder>> replace_order(ent::order::ReplaceOrderRequest request) const;
    // A plain order by either id; a trigger order placed here by the client
    // order id it was given, through DELETE
    // /futures/{settle}/price_orders/{id}.
    boost::asio::awaitable<Result<FuturesOrder>> cancel_order(ent::order::CancelOrderRequest request) const;
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const;
    boost::asio::awaitable<Result<std::vector<FuturesOrder>>> get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;
    // USDT-settled: Gate.io's unified account, on the spot host, or the
    // futures account when the account is in classic mode (asked first).
    // BTC-settled: the futures account of the settlement (its one currency).
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const;
    // GET /futures/{settle}/orders/{order_id}, by Gate.io's id or the
    // order's text; an ended order asked by its text (which Gate.io answers
    // only while the order rests and for 60 seconds after) is looked for
    // among the contract's recently finished orders. Read as the order
    // stream would tell it; none when Gate.io knows no such order (Gate.io
    // forgets an order cancelled unfilled for 10 minutes). A trigger order
    // placed here is asked where Gate.io keeps it (trigger_state); one whose
    // placement's reply was lost is looked for at Gate.io by what it sent
    // (lost_trigger_state).
    // https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order-2
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override;
    // GET /futures/{settle}/accounts: the futures account, the user id included.
    boost::asio::awaitable<Result<gateio::models::FuturesAccount>> get_futures_account() const;
    // The account's user id, from the futures account: what the private
    // channels are named by.
    boost::asio::awaitable<Result<kit::UInt128>> account_user_id() const;
    // Refused at once: "GateIoLinear does not support get_order_book_snapshot".
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const;

    // The body of a plain order, its size checked against the contract (sends nothing).
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;
    // The body of a trigger order (StopMarket, StopLimit): the initial
    // order, sized as a plain one, and its trigger on the index price, at
    // or above the trigger price for Up, at or below it for Down (sends
    // nothing).
    Result<kit::Body> trigger_body(const ent::order::OrderRequest& request) const;

    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  std::optional<ent::order::ExtraParams> params) const;
    // The market's contract list as Gate.io gives it now; nothing is kept.
    // The pair and the parameters are not read: the list has no filter.
    boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> get_native_symbol_info(
        std::optional<ent::CurrencyPair> pair = std::nullopt,
        std::optional<ent::order::ExtraParams> params = std::nullopt) const;
    // GET /futures/{settle}/contracts/{contract}: the contract of the pair as written.
    boost::asio::awaitable<Result<gateio::models::ContractRecord>> get_fundingrate_info(ent::CurrencyPair pair) const;
    // The funding state of that contract; any failure is a Send error
    // carrying the failure's text.
    boost::asio::awaitable<std::expected<fr_model::FundingRate, vx_core::domain::exchanges::common::ExchangeError>>
    funding_rate(ent::CurrencyPair pair) const;

    struct Parts {
        RestClient rest_client;
        std::string base_url;
        std::string cross_margin_base_url;
        std::string client_id;
        std::unordered_map<std::string, gateio::models::ContractRecord> symbol_info;
        SymbolInfoMap unified_symbol_info;
    };

    // Signer (5000 unless configured), REST client, hosts (Demo refused
    // before anything is asked), then the contracts from the shared cache
    // under a key naming the market, or from one request whose list is
    // stored there. A contract without a quote fails the construction.
    static boost::asio::awaitable<Result<Parts>> build_parts(const FuturesMarket& market, RestConfig config,
                                                             RequestLimits limits);

protected:
    FuturesState(const FuturesMarket& market, Parts parts);

    // "Client { rest_client: .., base_url: .., get_cross_margin_base_url: ..,
    // client_id: .., symbol_info: {..N symbols}, unified_symbol_info: {..N symbols} }"
    std::string state_debug_string() const;

    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description,
                                std::string_view parse_prefix) const {
        return kit::OperationLabels{operation, std::move(description), market_->log_target, parse_prefix};
    }
    std::string orders_path() const;
    std::string price_orders_path() const;
    // Gate.io answers a trigger order with its id alone: the unified order
    // is the initial order as sent, open, under that id.
    Result<FuturesOrder> triggered(std::uint64_t id, const ent::order::OrderRequest& request,
                                   const kit::Body& body) const;
    // Contracts for a quantity of the contract, cut to its size step and held
    // to its size limits (sends nothing).
    Result<double> contracts_for(const gateio::models::ContractRecord& contract, double quantity) const;
    boost::json::value size_value(const gateio::models::ContractRecord& contract, double contracts) const;
    Result<FuturesOrder> unified(gateio::models::FuturesOrder order) const;
    boost::asio::awaitable<Result<gateio::models::FuturesAccount>> futures_account(kit::OperationLabels labels) const;

    const FuturesMarket* market_;
    RestClient rest_client_;
    std::string base_url_;
    std::string cross_margin_base_url_;
    std::string client_id_;
    std::unordered_map<std::string, gateio::models::ContractRecord> symbol_info_;
    SymbolInfoMap unified_symbol_info_;

    // The trigger orders placed on the market's settlement (placed_triggers.hpp).
    PlacedTriggers& placed_triggers() const;
    // The unified pair of the request's contract, as the streams name it.
    ent::CurrencyPair placement_symbol(const ent::CurrencyPair& pair) const;

private:
    std::optional<FuturesOrder> placed_trigger(const ent::order::OrderId& order_id) const;
    boost::asio::awaitable<Result<FuturesOrder>> cancel_trigger(FuturesOrder trigger) const;
    // A trigger order this client placed, as GET
    // /futures/{settle}/price_orders/{id} tells it (stop_state).
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> trigger_state(
        const FuturesOrder& trigger) const;
    // The trigger order a placement of unknown outcome under
    // `client_order_id` made, looked for among the contract's listed ones
    // (match_sent) and, found, claimed for it; none when Gate.io lists none
    // that it made; an error when several alike match, or listing fails.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> lost_trigger_state(
        const std::string& client_order_id, const SentTrigger& sent) const;
    // `record`, the trigger order of `trigger`, as the stream tells it; once
    // it succeeded, the order of its trade_id as the stop it stands for.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> stop_state(
        const gateio::models::PriceTriggeredOrder& record, const FuturesOrder& trigger) const;
};

// The client of one market M (`static const FuturesMarket& market()`).
template <typename M>
using FuturesMarketClient = kit::MarketClient<FuturesState, M>;

} // namespace vx_exchanges::gateio::rest
