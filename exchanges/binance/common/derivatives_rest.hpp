#pragma once

// The REST client of a Binance derivatives market (USD-M and COIN-M
// futures, options), written once over the market's declarations M:
//
//   struct LinearMarket {
//       using SymbolInfoResult = ...; using SymbolData = ...;   // exchange information
//       using CreateOrderResult = ...; using CancelOrderResult = ...; using GetOrderResult = ...;
//       using Account = ...;          // the account reply, read into balances
//       using PositionRecord = ...;   // one element of the position reply
//       static const DerivativesMarket& market() noexcept;
//       static Result<SymbolInfoMap> into_unified(const SymbolInfoResult&);
//       // The order's parameters but symbol and client id, checked against the contract. Sends nothing.
//       static Result<kit::Query> order_params(const ent::order::OrderRequest&, const SymbolData&);
//       static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>&,
//                                                   const std::optional<ent::order::ExtraParams>&);
//       // The position query and its description.
//       static kit::Query position_query(const std::optional<ent::CurrencyPair>&,
//                                        const std::optional<ent::order::ExtraParams>&, std::string& description);
//       template <typename R> static Result<ent::order::UnifiedOrder<R>> to_unified(R, const SymbolInfoMap&);
//       static std::vector<ent::balance::UnifiedBalance> balances(const Account&);
//       static Result<ent::position::UnifiedPosition> position(const PositionRecord&, const SymbolInfoMap&);
//   };
//
// Optional declarations, where a market has them:
//       using FundingReply = ...;     // the premium-index reply of one contract, for get_funding_rate
//       static Result<ent::market::UnifiedFundingRate> funding_rate(const FundingReply&, const SymbolInfoMap&);
//       // The venue's symbol of a pair and the extra parameters (options name
//       // expiry, strike and type there); the exchange's spelling of the pair otherwise.
//       static std::string venue_symbol(const ent::CurrencyPair&, const std::optional<ent::order::ExtraParams>&);
//       // The key a one-pair symbol answer is given under; base and quote run together otherwise.
//       static std::string symbol_info_key(const ent::CurrencyPair&, const std::string& venue_symbol);
//       // The contract records of the exchange information; its `symbols` otherwise.
//       static std::vector<SymbolData>& records_of(SymbolInfoResult&);
//       // What a new order's acknowledgement leaves out of CreateOrderResult,
//       // from the parameters sent and the contract (read_order_reply).
//       static kit::Body acknowledged(const kit::Query& params, const SymbolData&);
//       // Where conditional orders live apart (the Algo Order API), its paths;
//       // order_params then gives a stop kind the API's terms (put_algo_terms).
//       static constexpr AlgoOrderPaths algo_orders{...};
//
// Every parameter travels in the query; requests carry no body. Amending
// orders is refused at once, and so is the depth snapshot of a market
// without one (an empty depth path).
// https://developers.binance.com/docs/derivatives/usds-margined-futures/general-info
// https://developers.binance.com/docs/derivatives/option/general-info

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "binance/common/models/algo_order.hpp"
#include "binance/common/models/futures_funding.hpp"
#include "binance/common/models/order_state.hpp"
#include "binance/common/rest_core.hpp"
#include "kit/order_state_source.hpp"
#include "kit/refusals.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::binance::rest {

struct DerivativesMarket {
    Identity identity;
    std::string_view order_path;           // "/fapi/v1/order"
    std::string_view all_open_orders_path; // "/fapi/v1/allOpenOrders"
    std::string_view open_orders_path;     // "/fapi/v1/openOrders"
    std::string_view position_risk_path;   // "/fapi/v2/positionRisk"
    std::string_view account_path;         // "/fapi/v2/account"
    std::string_view depth_path;           // "/fapi/v1/depth"; empty where the client offers no snapshot
    std::string_view premium_index_path;   // "/fapi/v1/premiumIndex": mark price and funding
    std::string_view listen_key_path;      // "/fapi/v1/listenKey"
    vx_core::log::Level account_log_level; // of the account reply's raw-response line
    std::string_view client_order_id_key;  // "newClientOrderId", options "clientOrderId"
    std::string_view balance_parse_prefix; // of an unreadable account reply
};

// The extra parameters of a new futures order that are passed through.
inline constexpr std::array<std::string_view, 7> kFuturesOrderExtraKeys{
    "stopPrice", "workingType", "callbackRate", "priceProtect", "closePosition", "activationPrice", "newOrderRespType"};

// Where a market keeps its conditional orders apart (the futures markets'
// Algo Order API).
struct AlgoOrderPaths {
    std::string_view order;       // POST and DELETE of one order
    std::string_view open_orders; // GET of the open ones
    // DELETE of every open one of a symbol; empty where the market documents
    // none, and each open one is cancelled by its id instead.
    std::string_view cancel_all;
};

// "side" and "type" in Binance's spelling; a stop kind whose trigger lies
// on the side a take-profit waits for is TAKE_PROFIT(_MARKET).
void put_futures_order_kind(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange);
// A limit order's "price" as given and "timeInForce" (GTX when post-only).
void put_limit_terms(kit::Query& params, const ent::order::OrderRequest& request, ent::Exchange exchange);
// Whether a one-way order names its position side BOTH (USD-M) or leaves
// Binance's default, which is BOTH (COIN-M).
enum class OneWaySide { Named, Default };
// The position a futures order, plain or conditional, acts on, which Binance
// holds to the account's position mode (-4061 otherwise). A hedge-mode order
// names the side it stands on: an opening buy LONG, an opening sell SHORT, a
// reduce-only sell closes LONG and a reduce-only buy SHORT; it never sends
// "reduceOnly", which hedge mode refuses (-1106). A one-way order sends
// "reduceOnly" when it reduces.
void put_position_terms(kit::Query& params, const ent::order::OrderRequest& request, OneWaySide one_way);
// "newOrderRespType" RESULT, then the extra parameters above, replacing what
// is there; other keys are dropped.
void put_futures_extras(kit::Query& params, const ent::order::OrderRequest& request);
// A stop kind's order as the Algo Order API takes it, once the order's
// parameters are all there: "algoType" CONDITIONAL, the trigger as
// "triggerPrice" (the request's, unless the extra parameters name a
// "stopPrice") and a trailing activation as "activatePrice".
void put_algo_terms(kit::Query& params, const ent::order::OrderRequest& request);
// What a conditional order's acknowledgement (its ids) leaves out: the
// order as sent, "NEW".
kit::Body acknowledged_algo(const kit::Query& params);

template <typename M>
class DerivativesClient final : public kit::UnifiedRestAdapter<DerivativesClient<M>>,
                                public RestCore,
                                public kit::OrderStateSource {
public:
    using SymbolData = typename M::SymbolData;
    using SymbolRecords = std::unordered_map<std::string, SymbolData>;

    // Builds the signer (5000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache under the market's key, or with one
    // exchange-information request whose record is then stored there. Fails
    // for Demo before anything is asked. `limits` are the generic client's.
    static boost::asio::awaitable<Result<std::unique_ptr<DerivativesClient>>> create(RestConfig config,
                                                                                 RequestLimits limits = {}) {
        auto built = co_await build_core<typename M::SymbolInfoResult>(M::market().identity, std::move(config),
                                                                       limits);
        if (!built)
            co_return std::unexpected(std::move(built.error()));
        auto unified = M::into_unified(built->second);
        if (!unified)
            co_return std::unexpected(std::move(unified.error()));
        auto records = kit::index_records(std::move(records_of(built->second)),
                                          [](const SymbolData& data) { return data.symbol; });
        co_return std::make_unique<DerivativesClient>(std::move(built->first), std::move(records), std::move(*unified));
    }

    DerivativesClient(Core core, SymbolRecords records, SymbolInfoMap unified)
        : RestCore(M::market().identity, std::move(core)),
          symbol_info_(std::move(records)),
          unified_symbol_info_(std::move(unified)) {}

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override { co_return base_url_; }
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::market().identity.exchange; }
    std::string debug_string() const override {
        return core_debug_string(symbol_info_.size(), unified_symbol_info_.size());
    }

    const SymbolRecords& symbol_records() const noexcept { return symbol_info_; }

    // --- the venue interface ------------------------------------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const {
        auto description = kit::place_order_description(request);
        const std::string symbol = venue_symbol(request.currency_pair, request.extra_params);
        const auto found = symbol_info_.find(symbol);
        if (found == symbol_info_.end())
            co_return std::unexpected(kit::invalid_pair(request.currency_pair));
        auto params = M::order_params(request, found->second);
        if (!params)
            co_return std::unexpected(std::move(params.error()));
        (*params)["symbol"] = symbol;
        if constexpr (has_algo_orders) {
            if (request.order_type.is_stop()) {
                if (request.client_order_id)
                    (*params)["clientAlgoId"] = request.client_order_id->value;
                kit::Body sent = acknowledged_algo(*params);
                auto algo = co_await send_order_request<binance::models::AlgoOrder>(
                    HTTPMethod::Post, M::algo_orders.order, std::move(*params),
                    labels("place_order", std::move(description), "Unable to parse order: "), std::move(sent));
                if (!algo)
                    co_return std::unexpected(std::move(algo.error()));
                co_return M::to_unified(binance::models::from_algo<typename M::CreateOrderResult>(*algo),
                                        unified_symbol_info_);
            }
        }
        if (request.client_order_id)
            (*params)[std::string(M::market().client_order_id_key)] = request.client_order_id->value;
        kit::Body sent;
        if constexpr (requires { M::acknowledged(*params, found->second); })
            sent = M::acknowledged(*params, found->second);
        co_return co_await send_order<typename M::CreateOrderResult>(
            HTTPMethod::Post, M::market().order_path, std::move(*params),
            labels("place_order", std::move(description), "Unable to parse order: "), std::move(sent));
    }

    // Always refused: "BinanceLinear does not support replace_order".
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest) const {
        co_return std::unexpected(replace_refusal());
    }

    // symbol, and orderId (digits, checked) or origClientOrderId ("Symbol is
    // required!"). Where conditional orders live apart, a stop's cancel goes
    // there at once; any other is tried at the order endpoint first, and an
    // id that endpoint does not know (-2011, a refusal then logged at debug
    // level) is cancelled there by the same id.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        if (!request.currency_pair)
            co_return std::unexpected(vx_core::utils::Error("Symbol is required!"));
        const std::string symbol = venue_symbol(*request.currency_pair, request.extra_params);
        kit::Query params{{"symbol", symbol}};
        const auto* client_id = request.order_id.client_order_id();
        if (client_id != nullptr) {
            params["origClientOrderId"] = client_id->value;
        } else {
            if (auto checked = check_numeric_order_id(request.order_id.to_string()); !checked)
                co_return std::unexpected(std::move(checked.error()));
            params["orderId"] = request.order_id.to_string();
        }
        auto order_labels = labels("cancel_order", "Cancel order", "Unable to parse order: ");
        if constexpr (has_algo_orders) {
            if (request.stop_order)
                co_return co_await cancel_algo_order(request.order_id, symbol);
            order_labels.operation = order_labels.operation.expecting(kUnknownOrderCodes);
        }
        auto cancelled = co_await send_order<typename M::CancelOrderResult>(
            HTTPMethod::Delete, M::market().order_path, std::move(params), std::move(order_labels));
        if constexpr (has_algo_orders) {
            if (!cancelled && unknown_order(cancelled.error()))
                co_return co_await cancel_algo_order(request.order_id, symbol);
        }
        co_return cancelled;
    }

    // Every open order of the symbol, the conditional ones too where they live apart.
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
        const std::string symbol = venue_symbol(request.currency_pair, request.extra_params);
        auto all = co_await cancel_all_at(M::market().all_open_orders_path, symbol);
        if constexpr (has_algo_orders) {
            if (all && !M::algo_orders.cancel_all.empty())
                all = co_await cancel_all_at(M::algo_orders.cancel_all, symbol);
            else if (all)
                all = co_await cancel_each_algo_order(symbol);
        }
        co_return all;
    }

    boost::asio::awaitable<Result<std::vector<ent::order::UnifiedOrder<typename M::GetOrderResult>>>>
    get_open_orders(std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        using R = typename M::GetOrderResult;
        auto query = M::open_orders_query(symbol, params);
        if (!query)
            co_return std::unexpected(std::move(query.error()));
        auto reply = co_await kit::send_query_reply<std::vector<R>>(
            rest_client_, HTTPMethod::Get, request_uri(M::market().open_orders_path, *query, true),
            labels("get_open_orders", "Get open orders", "Unable to parse order: "));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        if constexpr (has_algo_orders) {
            kit::Query algo_query;
            if (const auto it = query->find("symbol"); it != query->end())
                algo_query["symbol"] = it->second;
            auto algos = co_await kit::send_query_reply<std::vector<binance::models::AlgoOrder>>(
                rest_client_, HTTPMethod::Get, request_uri(M::algo_orders.open_orders, algo_query, true),
                labels("get_open_orders", "Get open orders", "Unable to parse order: "));
            if (!algos)
                co_return std::unexpected(std::move(algos.error()));
            for (const auto& algo : *algos)
                reply->push_back(binance::models::from_algo<R>(algo));
        }
        std::vector<ent::order::UnifiedOrder<R>> orders;
        orders.reserve(reply->size());
        for (R& record : *reply) {
            auto order = M::to_unified(std::move(record), unified_symbol_info_);
            if (!order)
                co_return std::unexpected(std::move(order.error()));
            orders.push_back(std::move(*order));
        }
        co_return orders;
    }

    // Every record of the position-risk reply, both sides and closed ones;
    // the first record that does not convert fails the call.
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        std::string description;
        kit::Query query = M::position_query(symbol, params, description);
        auto records = co_await position_information(std::move(query), std::move(description));
        if (!records)
            co_return std::unexpected(std::move(records.error()));
        std::vector<ent::position::UnifiedPosition> out;
        out.reserve(records->size());
        for (const auto& record : *records) {
            auto position = M::position(record, unified_symbol_info_);
            if (!position)
                co_return std::unexpected(std::move(position.error()));
            out.push_back(std::move(*position));
        }
        co_return out;
    }

    // GET of the position risk, for what the query narrows it to.
    boost::asio::awaitable<Result<std::vector<typename M::PositionRecord>>> position_information(
        kit::Query query, std::string description) const {
        co_return co_await kit::send_query_reply<std::vector<typename M::PositionRecord>>(
            rest_client_, HTTPMethod::Get, request_uri(M::market().position_risk_path, query, true),
            labels("position_information", std::move(description), "Unable to parse positions: "));
    }

    // One balance per asset of the account; the coins and parameters are not sent.
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
        kit::Query params;
        auto uri = request_uri(M::market().account_path, params, true);
        if (!uri)
            co_return std::unexpected(std::move(uri.error()));
        auto reply = co_await rest_client_.get(std::move(*uri), "get_account_balance", "Get wallet balance");
        if (!reply)
            co_return std::unexpected(kit::from_exchange_error(std::move(reply.error())));
        vx_core::log::log(M::market().account_log_level, identity_->log_target, "Raw response from [{}]: {}",
                          "get_account_balance", vx_core::client::rest::common::debug_string(*reply));
        auto account = kit::read_reply<typename M::Account>(*reply, M::market().balance_parse_prefix);
        if (!account)
            co_return std::unexpected(std::move(account.error()));
        co_return M::balances(*account);
    }

    // Answered from memory: everything, or the one pair ("Unable to find
    // symbol info for {}").
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        if (!symbol)
            co_return unified_symbol_info_;
        const std::string venue = venue_symbol(*symbol, params);
        std::string key;
        if constexpr (requires { M::symbol_info_key(*symbol, venue); })
            key = M::symbol_info_key(*symbol, venue);
        else
            key = symbol->base + symbol->quote;
        const auto found = unified_symbol_info_.find(venue);
        if (found == unified_symbol_info_.end())
            co_return std::unexpected(vx_core::utils::Error(fmt::format("Unable to find symbol info for {}", key)));
        co_return SymbolInfoMap{{std::move(key), found->second}};
    }

    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params) const {
        if (M::market().depth_path.empty())
            co_return std::unexpected(refusal("get_order_book_snapshot"));
        co_return co_await order_book_at(M::market().depth_path, std::move(symbol), std::move(params),
                                         unified_symbol_info_);
    }

    // The mark price and the current funding of one contract (GET, public).
    boost::asio::awaitable<Result<ent::market::UnifiedFundingRate>> get_funding_rate(ent::CurrencyPair symbol) const
        requires requires { typename M::FundingReply; }
    {
        kit::Query params{{"symbol", venue_symbol(symbol, std::nullopt)}};
        auto reply = co_await kit::send_query_reply<typename M::FundingReply>(
            rest_client_, HTTPMethod::Get, request_uri(M::market().premium_index_path, params, false),
            labels("get_funding_rate", fmt::format("Funding rate for '{}'", ent::to_string(symbol)),
                   "Unable to parse funding rate: "));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        co_return M::funding_rate(*reply, unified_symbol_info_);
    }

    // The order as the market's order stream would report it now, open or
    // recently ended: GET of the order endpoint by the id the caller holds,
    // the pair in the market's spelling. Where conditional orders live
    // apart, one the order endpoint does not know is asked for there, and
    // a triggered one's order in the matching engine for what it filled.
    // None when Binance knows neither.
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override {
        const ent::Exchange exchange = M::market().identity.exchange;
        std::string venue = symbol.symbol_by_exchange(exchange);
        auto record = co_await query_order_at<typename M::GetOrderResult>(M::market().order_path, venue, order_id,
                                                                          query_client_key());
        if constexpr (has_algo_orders) {
            if (record && !*record)
                co_return co_await algo_state(std::move(symbol), std::move(venue), std::move(order_id));
        }
        co_return state_of(std::move(record), exchange, std::move(symbol));
    }

private:
    static constexpr bool has_algo_orders = requires { M::algo_orders; };

    // The client id's key of an order query: "origClientOrderId" unless the market says otherwise.
    static constexpr std::string_view query_client_key() {
        if constexpr (requires { M::query_client_key; })
            return M::query_client_key;
        else
            return "origClientOrderId";
    }

    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> algo_state(
        ent::CurrencyPair symbol, std::string venue, ent::order::OrderId order_id) const
        requires has_algo_orders
    {
        kit::Query params;
        if (const auto* client = order_id.client_order_id(); client != nullptr) {
            params["clientAlgoId"] = client->value;
        } else {
            if (auto checked = check_numeric_order_id(order_id.to_string()); !checked)
                co_return std::unexpected(std::move(checked.error()));
            params["algoId"] = order_id.to_string();
        }
        auto algo = co_await kit::send_query_reply<binance::models::AlgoOrder>(
            rest_client_, HTTPMethod::Get, request_uri(M::algo_orders.order, params, true),
            labels("query_order", "Query algo order " + order_id.to_string(), "Unable to parse order: "));
        if (!algo) {
            if (has_code(algo.error(), kOrderDoesNotExist) || unknown_order(algo.error()))
                co_return std::nullopt;
            co_return std::unexpected(std::move(algo.error()));
        }
        double executed = 0.0;
        double average = 0.0;
        const std::string& actual = algo->actual_order_id;
        if (!actual.empty() && actual != "0") {
            auto placed = co_await query_order_at<typename M::GetOrderResult>(
                M::market().order_path, std::move(venue), ent::order::ExchangeOrderId(actual), query_client_key());
            if (!placed)
                co_return std::unexpected(std::move(placed.error()));
            if (*placed) {
                auto filled = binance::models::order_update_of(std::move(**placed), M::market().identity.exchange,
                                                               symbol);
                if (!filled)
                    co_return std::unexpected(std::move(filled.error()));
                executed = filled->filled_size;
                average = filled->price;
            }
        }
        auto update = binance::models::algo_state(*algo, executed, average, std::move(symbol),
                                                  M::market().identity.exchange);
        if (!update)
            co_return std::unexpected(std::move(update.error()));
        co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
    }

    // Every open conditional order of the symbol, cancelled by its algo id;
    // one that ended meanwhile (-2011) is no failure.
    boost::asio::awaitable<Result<void>> cancel_each_algo_order(const std::string& symbol) const
        requires has_algo_orders
    {
        kit::Query query;
        query["symbol"] = symbol;
        auto open = co_await kit::send_query_reply<std::vector<binance::models::AlgoOrder>>(
            rest_client_, HTTPMethod::Get, request_uri(M::algo_orders.open_orders, query, true),
            labels("cancel_all_orders", "Get open algo orders", "Unable to parse order: "));
        if (!open)
            co_return std::unexpected(std::move(open.error()));
        for (const auto& algo : *open) {
            kit::Query params;
            params["algoid"] = std::to_string(algo.algo_id);
            auto cancelled = co_await kit::send_query_reply<binance::models::AlgoCancel>(
                rest_client_, HTTPMethod::Delete, request_uri(M::algo_orders.order, params, true),
                labels("cancel_all_orders", "Cancel algo order", "Unable to parse order: "));
            if (!cancelled && !unknown_order(cancelled.error()))
                co_return std::unexpected(std::move(cancelled.error()));
        }
        co_return Result<void>();
    }

    // Binance's "Unknown order sent." (-2011).
    static constexpr std::int64_t kUnknownOrderCodes[] = {-2011};
    static bool unknown_order(const vx_core::utils::Error& error) { return has_code(error, kUnknownOrderCodes[0]); }

    // DELETE of one conditional order by the id the caller holds: its
    // clientAlgoId, or its algoId (digits, checked by the caller).
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<typename M::CancelOrderResult>>> cancel_algo_order(
        const ent::order::OrderId& order_id, const std::string& symbol) const
        requires has_algo_orders
    {
        kit::Query params;
        if (const auto* client_id = order_id.client_order_id(); client_id != nullptr)
            params["clientalgoid"] = client_id->value;
        else
            params["algoid"] = order_id.to_string();
        auto algo = co_await kit::send_query_reply<binance::models::AlgoCancel>(
            rest_client_, HTTPMethod::Delete, request_uri(M::algo_orders.order, params, true),
            labels("cancel_order", "Cancel order", "Unable to parse order: "));
        if (!algo)
            co_return std::unexpected(std::move(algo.error()));
        co_return M::to_unified(binance::models::from_algo_cancel<typename M::CancelOrderResult>(*algo, symbol),
                                unified_symbol_info_);
    }

    // BTCUSDT on USD-M, BTCUSD_PERP on COIN-M, BTC-240628-60000-C on options.
    static std::string venue_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params) {
        if constexpr (requires { M::venue_symbol(pair, params); })
            return M::venue_symbol(pair, params);
        else
            return pair.symbol_by_exchange(M::market().identity.exchange);
    }

    static auto& records_of(typename M::SymbolInfoResult& result) {
        if constexpr (requires { M::records_of(result); })
            return M::records_of(result);
        else
            return result.symbols;
    }

    // An acknowledgement is completed with `sent`, where given.
    template <typename R>
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<R>>> send_order(HTTPMethod method, std::string_view path,
                                                                           kit::Query params,
                                                                           kit::OperationLabels labels,
                                                                           kit::Body sent = {}) const {
        auto reply = co_await send_order_request<R>(method, path, std::move(params), std::move(labels),
                                                    std::move(sent));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        co_return M::to_unified(std::move(*reply), unified_symbol_info_);
    }

    SymbolRecords symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

} // namespace vx_exchanges::binance::rest
