#pragma once

// The request steps that every OKX REST client shares, written once and
// parameterised by the client's market: the construction of the signed
// REST client and of the symbol maps (from the shared cache or one
// instruments request), the requests every market sends alike (cancel, open
// orders, balance, one order's state; stops as algo orders), the refusals
// of what OKX's markets do not offer here,
// and the reply conversions. Each market's client is a thin layer over
// these: spot and spot margin (spot/rest), linear and inverse swaps
// (linear/rest, inverse/rest), options (option/rest).
// https://www.okx.com/docs-v5/en/#overview

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/contracts.hpp"
#include "kit/order_state_source.hpp"
#include "kit/refusals.hpp"
#include "kit/request_uri.hpp"
#include "kit/signed_send.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "okx/common/api.hpp"
#include "okx/common/contract_type.hpp"
#include "okx/common/error.hpp"
#include "okx/common/headers_builder.hpp"
#include "okx/common/rest_models.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::okx::rest {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPIPassphrase<std::string, std::string>;
using RestClient =
    vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerOkx, headers_builder::HeadersBuilderOkx>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using Params = std::optional<ent::order::ExtraParams>;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments";
inline constexpr std::string_view kOrderPath = "/api/v5/trade/order";
inline constexpr std::string_view kCancelPath = "/api/v5/trade/cancel-order";
inline constexpr std::string_view kAmendPath = "/api/v5/trade/amend-order";
inline constexpr std::string_view kPendingPath = "/api/v5/trade/orders-pending";
inline constexpr std::string_view kBalancePath = "/api/v5/account/balance";
inline constexpr std::string_view kAlgoOrderPath = "/api/v5/trade/order-algo";
inline constexpr std::string_view kAlgoPendingPath = "/api/v5/trade/orders-algo-pending";
inline constexpr std::string_view kCancelAlgosPath = "/api/v5/trade/cancel-algos";
inline constexpr std::string_view kAccountConfigPath = "/api/v5/account/config";

// How a market names an instrument from a pair (and, for options, the
// extra parameters): BTC-USDT, BTC-USDT-SWAP, BTC-USD-240329-50000-C.
using InstrumentId = std::string (*)(const ent::CurrencyPair& pair, const Params& params);
std::string pair_instrument_id(const ent::CurrencyPair& pair, const Params& params);

// What distinguishes one market's client from another.
struct Market {
    API api;
    ent::Exchange exchange;
    std::string_view log_target; // the client's module path
    std::string_view inst_type;  // "SPOT", "SWAP", "OPTION"
    // The type OKX gives the market's orders traded on margin, where they
    // are typed apart: spot's "MARGIN" (in the margin account modes a spot
    // order trades "cross"). Open orders are asked under both.
    std::string_view margin_inst_type = {};
    InstrumentId instrument_id = &pair_instrument_id;
    // Whether open orders carry OKX's reduce-only flag (linear, option).
    bool open_orders_report_reduce_only = false;
    // Positions are not served: spot says so in the old words, the
    // derivatives name the market.
    bool positions_refused_by_market_name = false;
    // Stop orders go to OKX's algo orders, which take spot, margin, swaps
    // and futures but not options; options refuse stops before anything is
    // sent.
    bool algo_orders = true;
    // A swap market's contract type. OKX lists every swap under "SWAP",
    // linear and inverse alike (instruments, open orders and algo orders
    // without an instrument): a swap market keeps its own.
    std::optional<ContractType> contract_type = std::nullopt;
};

// The records of the market's own instruments: all but those of a swap of
// the other contract type.
template <typename Record>
void keep_own(std::vector<Record>& records, const Market& market) {
    if (market.contract_type)
        keep_contract_type(records, *market.contract_type,
                           [](const Record& record) -> const std::string& { return record.instrument_id; });
}

// The parts a client is made of; Record is the venue's instrument record.
template <typename Record>
struct Parts {
    RestClient rest;
    std::string base_url;
    std::string client_id;
    Environment env = Environment::Mainnet;
    std::unordered_map<std::string, Record> symbol_info;
    SymbolInfoMap unified_symbol_info;
};

// The first steps of every construction: the client id (the configured
// name, else the market's), the signer and REST client, the host and the
// symbol-info cache key. Testnet, which OKX lacks, is refused here before
// anything is asked.
struct Start {
    std::string client_id;
    RestClient rest;
    std::string base_url;
    std::string cache_key;
};
Result<Start> start_client(const Market& market, const RestConfig& config, RequestLimits limits);

// GET /api/v5/public/instruments with the given query, read as the list.
template <typename List>
boost::asio::awaitable<Result<List>> get_instruments(const Market& market, std::string_view base_url,
                                                    const RestClient& rest, Environment env, kit::Query query) {
    // Named first: g++ 12 mishandles temporaries made inside a co_await.
    auto uri = kit::request_uri(base_url, kInstrumentsPath, query);
    kit::OperationLabels labels{"get_symbol_info", "Get Symbol Info", market.log_target,
                                "Unable to parse symbol info result: "};
    auto signing = headers_builder::signing_params(env);
    co_return co_await kit::get_reply<List>(rest, std::move(uri), std::move(labels), std::move(signing));
}

// The construction of a client: start_client, then the instrument list
// from the shared cache or the market's request (`fetch(base_url, rest,
// env)`), the unified map (`convert(list)`) and the map of OKX's records.
template <typename Client, typename List, typename Fetch, typename Convert>
boost::asio::awaitable<Result<std::unique_ptr<Client>>> create_client(const Market& market, RestConfig config,
                                                                      RequestLimits limits, Fetch fetch,
                                                                      Convert convert) {
    using Record = typename decltype(List::result)::value_type;
    auto start = start_client(market, config, limits);
    if (!start)
        co_return std::unexpected(std::move(start.error()));
    const Environment env = config.environment;
    auto list = co_await kit::cached_symbol_list<List>(std::move(config.cache), std::move(start->cache_key), [&] {
        return fetch(std::string_view(start->base_url), static_cast<const RestClient&>(start->rest), env);
    });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    keep_own(list->result, market);
    auto unified = convert(*list);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    auto records = kit::index_records(std::move(list->result),
                                      [](const Record& record) { return record.instrument_id; });
    co_return std::make_unique<Client>(Parts<Record>{std::move(start->rest), std::move(start->base_url),
                                                     std::move(start->client_id), env, std::move(records),
                                                     std::move(*unified)});
}

// --- instrument conversions ------------------------------------------------------

// How a market reads sizes: spot in base units; linear swaps in contracts
// of the contract-value currency; inverse swaps in contracts of the quote.
enum class SizeRule : std::uint8_t { Spot, Linear, Inverse };

// What one contract of an instrument holds and the lot its orders move in,
// the one conversion between OKX's sizes and the engine's quantities: on a
// linear swap "ctVal" × "ctMult" (1 where absent) of the base coin in lots
// of "lotSz" contracts ("If it is a derivatives contract, the value is the
// number of contracts"); on an inverse swap "ctVal" of the quote coin; on
// spot lots of "lotSz" of the base coin itself. The symbol conversion keeps
// the value in the symbol's information, where the readers find it.
kit::ContractSize contract_size(const models::SymbolInfoResult& record, SizeRule rule);

// The instrument list as unified symbol information under the instrument
// ids. Swap instruments need their contract value and market-order limit.
Result<SymbolInfoMap> into_unified(const models::Response<models::SymbolInfoResult>& list, ent::Exchange exchange,
                                   SizeRule rule);

// --- checks of the caller's values ------------------------------------------------

// Numbers sent as text: the shortest decimal that reads back, no exponent.
std::string number_text(double value);
// Numbers shown in messages: 1.0, 1e-5.
std::string debug_number(double value);

using kit::whole_contracts;

// Where the take profit and stop loss attached to an order must lie: a
// stop loss below a buy's price (above a sell's), a take profit at or
// above a buy's price (at or below a sell's). A price of exactly 1 marks a
// caller that gives no reference price: the protection is left out; -1
// sends it unchecked.
struct TpSlCheck {
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double price = 0.0;
};

// The take-profit and stop-loss extra parameters ("stopLossPrice",
// "takeProfitPrice", "stopLossTriggerType", "takeProfitTriggerType") as
// the one entry of OKX's "attachAlgoOrds", the only place OKX takes them
// (as top-level keys it refuses the order, 54070): each price as its
// trigger and its order price, the trigger types as given, every value
// text. With `check`, the prices are checked first. Other keys are left
// to the caller; without any of these keys the body is left as it was.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order
Result<void> attach_tp_sl(kit::Body& body, const ent::order::ExtraParams& params, std::optional<TpSlCheck> check);

// The extra parameters of a derivative order: its take profit and stop
// loss attached (attach_tp_sl), checked against the order's side and
// price; `keys` names the other keys that pass unchanged (extra key ->
// body key).
Result<void> apply_derivative_extras(kit::Body& body, const ent::order::OrderRequest& request,
                                     std::initializer_list<std::pair<std::string_view, std::string_view>> keys);

// OKX's "ordType" of an order: "post_only" for the post-only flag, a limit
// maker or a post-only time in force; "ioc" and "fok" for a limit order of
// that time in force (OKX rests a "limit" order as GTC); else the type's own
// spelling.
std::string order_type_text(const ent::order::OrderRequest& request, ent::Exchange exchange);
// Whether the order carries a price ("px"): limit and limit-maker orders.
bool sends_price(const ent::order::OrderRequest& request);

// The body of OKX's one-way stop order ("conditional", POST
// /api/v5/trade/order-algo) for a stop request whose order body is `body`:
// the trigger is a stop loss where the price moves against the side (a
// sell triggered on the way down, a buy on the way up) and a take profit
// otherwise, its order price "-1" (at the market) for a stop market and
// the request's price for a stop limit; the client id goes as
// "algoClOrdId". A stop limit needs a price and every stop a finite
// trigger above 0; a stop carries its own trigger, so the take-profit and
// stop-loss prices attached to the body are refused on it (their trigger
// type sets the stop's).
Result<kit::Body> algo_order_body(const kit::Body& body, const ent::order::OrderRequest& request,
                                  const Market& market);

// "limit" of the open-order query: 1 to 100, sent as the caller wrote it.
Result<void> check_page_limit(const std::string& value);

// --- reply conversions -----------------------------------------------------------

// The first acknowledgement of a reply, or a parsing error naming the
// operation when OKX listed none.
template <typename T>
Result<const T*> first_record(const models::Response<T>& reply, std::string_view what) {
    if (reply.result.empty())
        return std::unexpected(kit::from_exchange_error(vx_core::domain::exchanges::common::ExchangeError::parsing(
            std::string(what) + "the reply lists no order")));
    return &reply.result.front();
}

// A placement: ids from OKX, the rest from the caller's request.
ent::order::UnifiedOrder<models::CreateOrderResult> placed_order(const models::CreateOrderResult& record,
                                                                 const ent::order::OrderRequest& request,
                                                                 ent::Exchange exchange, std::string symbol,
                                                                 std::optional<bool> is_reduce_only);
ent::order::UnifiedOrder<models::CancelOrderResult> cancelled_order(const models::CancelOrderResult& record,
                                                                    ent::Exchange exchange);
ent::order::UnifiedOrder<models::ReplaceOrderResult> amended_order(const models::ReplaceOrderResult& record,
                                                                   const ent::order::ReplaceOrderRequest& request,
                                                                   ent::Exchange exchange, std::string symbol);

using OpenOrders = std::vector<ent::order::UnifiedOrder<models::GetOrderResult>>;
// Order type and time in force from OKX's "ordType"; the reduce-only flag
// where the market reports it (a text other than true or false fails).
// Sizes in contracts count in the base coin (the quote coin on an inverse
// swap) by the instrument's contract size in `symbols`.
Result<OpenOrders> open_orders_into_unified(std::vector<models::GetOrderResult> orders, const Market& market,
                                            const SymbolInfoMap& symbols);

// Untriggered algo orders as open orders: a one-way stop as a stop market
// (order price "-1") or stop limit, its trigger direction from the side and
// whether it takes profit or stops a loss; ids are the algo ids.
OpenOrders algo_orders_into_unified(const std::vector<models::AlgoOrder>& orders, const Market& market,
                                    const SymbolInfoMap& symbols);

// An algo order as its order update: untriggered while "live" or "pause",
// cancelled, rejected when OKX failed to place its order, triggered once
// effective (then of the market or limit type it trades as; the stop's type
// before). Sizes and the pair as the order stream reads them; a state OKX
// does not document fails.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> algo_order_update(
    const models::AlgoOrder& order, const Market& market, const SymbolInfoMap& symbols);

// What a push of the "orders-algo" channel tells the order stream: a stop
// OKX holds waiting ("live", "pause"), or one it ended without a fill,
// cancelled ("canceled") or rejected when its order could not be placed
// ("order_failed", "partially_failed"; its failCode logged). A triggered
// one tells nothing the "orders" channel does not tell: none.
std::expected<std::optional<ent::market::UnifiedOrderUpdate>, vx_core::utils::Error> algo_push_update(
    const models::AlgoOrder& order, const Market& market, const SymbolInfoMap& symbols);

std::vector<ent::balance::UnifiedBalance> balances_into_unified(const std::vector<models::GetBalanceResult>& accounts,
                                                                ent::Exchange exchange);

// "Client { rest_client: .., base_url: .., client_id: .., env: .., symbol_info: {..N symbols}, .. }"
std::string client_debug_string(const RestClient& rest, std::string_view base_url, std::string_view client_id,
                                Environment env, std::size_t symbols, std::size_t unified_symbols);

// --- the shared requests ----------------------------------------------------------

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env, kit::Body body,
    const ent::order::OrderRequest& request, std::string symbol, std::optional<bool> is_reduce_only);

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> amend_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    const ent::order::ReplaceOrderRequest& request, std::string instrument_id, double contracts);

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    ent::order::CancelOrderRequest request);

boost::asio::awaitable<Result<OpenOrders>> open_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest, Environment env,
                                                       const SymbolInfoMap& symbols,
                                                       std::optional<ent::CurrencyPair> symbol, Params params);

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    std::optional<std::vector<std::string>> coins);

// OKX's "tdMode" of a spot order in the account's mode, asked of GET
// /api/v5/account/config: "cash" in Spot mode and Futures mode (there
// "cross" would be a margin order that borrows, which Spot mode refuses),
// "cross" in Multi-currency and Portfolio margin mode (which take no
// "cash"). A refusal of the request, or a mode OKX does not document, fails
// with what went wrong.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order
boost::asio::awaitable<Result<std::string>> spot_trade_mode(const Market& market, std::string_view base_url,
                                                           const RestClient& rest, Environment env);

// The spot trade mode of an acctLv text; none for a mode OKX does not
// document.
std::optional<std::string_view> spot_trade_mode_of(std::string_view account_level);

// The present state of one order, read as the order stream reads its push:
// GET /api/v5/trade/order (order details: open orders and recently ended
// ones) by ordId or clOrdId; an order OKX does not know there (51603) is
// looked for among the algo orders (GET /api/v5/trade/order-algo by algoId
// or algoClOrdId), whose triggered form is the order it placed. None when
// OKX knows neither.
boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    const SymbolInfoMap& symbols, ent::CurrencyPair symbol, ent::order::OrderId order_id);

// An OKX client of one market: the BaseClient operations and the venue
// operations that every market sends alike or refuses alike. A market's
// client derives from it with itself as Venue, adds place_order, and
// declares again what it does otherwise (replace_order where OKX amends).
template <typename Venue, typename Record>
class MarketClient : public kit::UnifiedRestAdapter<Venue>, public kit::OrderStateSource {
public:
    MarketClient(const Market& market, Parts<Record> parts) : market_(&market), parts_(std::move(parts)) {}

    boost::asio::awaitable<std::string> base_url() const override { co_return parts_.base_url; }
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return market_->exchange; }
    std::string debug_string() const override {
        return client_debug_string(parts_.rest, parts_.base_url, parts_.client_id, parts_.env,
                                   parts_.symbol_info.size(), parts_.unified_symbol_info.size());
    }

    // Always refused: the markets have no amendment unless they say so.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest /*request*/) const {
        co_return std::unexpected(kit::unsupported(market_->exchange, "replace_order"));
    }
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        return rest::cancel_order(*market_, parts_.base_url, parts_.rest, parts_.env, std::move(request));
    }
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest /*request*/) const {
        VX_WARN(market_->log_target, "OKX has no [cancel_all_orders]");
        co_return std::unexpected(vx_core::utils::Error("OKX has no [cancel_all_orders]"));
    }
    boost::asio::awaitable<Result<OpenOrders>> get_open_orders(std::optional<ent::CurrencyPair> symbol,
                                                               Params params) const {
        return open_orders(*market_, parts_.base_url, parts_.rest, parts_.env, parts_.unified_symbol_info,
                           std::move(symbol), std::move(params));
    }
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> /*symbol*/, Params /*params*/) const {
        co_return std::unexpected(positions_refusal());
    }
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        Params /*params*/, std::optional<std::vector<std::string>> coins) const {
        return account_balance(*market_, parts_.base_url, parts_.rest, parts_.env, std::move(coins));
    }
    // From memory; sends nothing.
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  Params params) const {
        co_return symbol_info_for(symbol, params);
    }
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(ent::CurrencyPair /*symbol*/,
                                                                                          Params /*params*/) const {
        co_return std::unexpected(kit::unsupported(market_->exchange, "get_order_book_snapshot"));
    }

    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
        ent::CurrencyPair symbol, ent::order::OrderId order_id) const override {
        return rest::order_state(*market_, parts_.base_url, parts_.rest, parts_.env, parts_.unified_symbol_info,
                                 std::move(symbol), std::move(order_id));
    }

    const std::unordered_map<std::string, Record>& symbol_records() const noexcept { return parts_.symbol_info; }
    const SymbolInfoMap& unified_symbols() const noexcept { return parts_.unified_symbol_info; }
    Environment environment() const noexcept { return parts_.env; }

protected:
    const Market& venue_market() const noexcept { return *market_; }
    const Parts<Record>& parts() const noexcept { return parts_; }

    // The instrument the caller names, or "This currency pair is invalid".
    Result<const Record*> instrument(const std::string& instrument_id, const ent::CurrencyPair& shown) const {
        const auto it = parts_.symbol_info.find(instrument_id);
        if (it == parts_.symbol_info.end())
            return std::unexpected(kit::invalid_pair(shown));
        return &it->second;
    }

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send(
        kit::Body body, const ent::order::OrderRequest& request, std::string symbol,
        std::optional<bool> is_reduce_only) const {
        return send_order(*market_, parts_.base_url, parts_.rest, parts_.env, std::move(body), request,
                          std::move(symbol), is_reduce_only);
    }

private:
    Result<SymbolInfoMap> symbol_info_for(const std::optional<ent::CurrencyPair>& symbol, const Params& params) const {
        if (!symbol)
            return parts_.unified_symbol_info;
        std::string key = market_->instrument_id(*symbol, params);
        const auto it = parts_.unified_symbol_info.find(key);
        if (it == parts_.unified_symbol_info.end())
            return std::unexpected(vx_core::utils::Error("Unable to find symbol info for " + key));
        SymbolInfoMap one;
        one.emplace(std::move(key), it->second);
        return one;
    }

    vx_core::utils::Error positions_refusal() const;

    const Market* market_;
    Parts<Record> parts_;
};

vx_core::utils::Error positions_refusal(const Market& market);

template <typename Venue, typename Record>
vx_core::utils::Error MarketClient<Venue, Record>::positions_refusal() const {
    return rest::positions_refusal(*market_);
}

} // namespace vx_exchanges::okx::rest
