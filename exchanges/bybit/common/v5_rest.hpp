#pragma once

// The request steps that Bybit's version-5 REST clients share, written once
// per step and parameterised by the client's market: the construction of
// the signed REST client and of the symbol maps (from the shared cache or
// one instruments request), the parameter checks of the queries, and the
// requests that the linear and inverse clients send alike. Each market's
// client (linear/rest, inverse/rest) is a thin layer over these.
// https://bybit-exchange.github.io/docs/v5/intro

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/api.hpp"
#include "bybit/common/error.hpp"
#include "bybit/common/headers_builder.hpp"
#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/order_result.hpp"
#include "kit/cursor_pages.hpp"
#include "kit/order_state_source.hpp"
#include "kit/signed_send.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/raw.hpp"

namespace vx_exchanges::bybit::v5 {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RestClient =
    vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerBybit, headers_builder::HeadersBuilderBybit>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
template <typename T>
using Result = kit::Result<T>;

// The request URI on the client's host, after ZORVANE_HOST_OVERRIDES, with
// the query in ascending key order.
std::expected<vx_core::client::Uri, vx_core::utils::Error> request_uri(std::string_view base_url,
                                                                       std::string_view path,
                                                                       const std::optional<kit::Query>& query);

// How a market spells a pair in its requests: base and quote joined
// (BTCUSDT), or the option form built from the extra parameters.
using SymbolSpelling = std::string (*)(const ent::CurrencyPair& pair,
                                       const std::optional<ent::order::ExtraParams>& params);
std::string plain_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params);

// How an order's extra parameters go into the request body.
enum class ExtraParamForm : std::uint8_t {
    // Linear: stopLoss and takeProfit as number texts, closeOnTrigger as the
    // caller's text (checked to be a boolean), mmp as a boolean.
    Texts,
    // Inverse: stopLoss and takeProfit as JSON numbers (not finite: null),
    // closeOnTrigger and mmp as booleans.
    Json,
    // Spot: closeOnTrigger and mmp as booleans, stopLoss and takeProfit as
    // the caller's text, auto_repay and auto_borrow as "isLeverage" 1 or 0.
    Spot,
    // Spot margin: as spot, but auto_repay and auto_borrow are not sent (no
    // Bybit field; the order borrows by its isLeverage 1).
    SpotMargin,
};

// How a contract market writes an order's own fields and the caller's extra
// parameters (contract_order_body).
struct OrderForm {
    ExtraParamForm extras = ExtraParamForm::Texts;
    // positionIdx 0 whatever position mode the request names (inverse).
    bool one_way = false;
    // timeInForce as the caller asks on every kind, PostOnly for any
    // post-only order (inverse); else IOC on a market order and PostOnly on
    // a post-only limit only. Bybit takes a market order as IOC whatever is
    // sent.
    bool time_in_force_as_asked = false;
};

// What distinguishes one market's client from another.
struct Market {
    API api;
    std::string_view category;  // "linear"
    ent::Exchange exchange;     // BybitLinear
    std::string_view log_target; // the client's module path
    std::uint64_t default_recv_window;
    SymbolSpelling spell = &plain_symbol;
    // The spot markets' error hook: every non-zero code is Unknown.
    bool every_code_unknown = false;
    // Whether cancel_order passes the caller's "orderFilter" (spot).
    bool cancel_takes_order_filter = false;
    // Whether get_open_orders follows the pages (linear, inverse, option,
    // spot) or sends one request.
    bool pages_open_orders = false;
    // Whether the market keeps its conditional orders apart, under orderFilter
    // "StopOrder" (spot): a stop is placed there, asked for there when the
    // plain orders do not hold its id, and cancelled there.
    bool stops_apart = false;
    // The settle coins of a category whose order and position lists must
    // name a symbol, a base coin or a settle coin (linear): a list asked
    // without any is asked once per coin here and joined.
    std::span<const std::string_view> settle_coins = {};
    // The wallet the market trades from: every market of a unified trading
    // account, which is what Bybit's accounts are now.
    std::string_view account_type = "UNIFIED";
    // --- what a venue speaking the same interface elsewhere changes ---------
    // Where the REST paths begin: "/v5", or "/cloud/trade/v3" on Zoomex.
    std::string_view path_prefix = "/v5";
    // The venue's REST host of an environment in place of Bybit's (an
    // environment the venue lacks fails); the symbol cache is keyed by the
    // family and it.
    std::expected<std::string, vx_core::utils::Error> (*rest_host)(Environment environment) = nullptr;
    // The client id when none is configured, in place of the family's text.
    std::string_view client_family = {};
    // X-BAPI-SIGN-TYPE on every signed request, when not empty.
    std::string_view sign_type = {};
    // Whether the symbol rules carry this market's exchange rather than the
    // Bybit market of the instruments' category.
    bool labels_symbols = false;
    // ErrorHandlerBybit::plain_status.
    bool plain_status = false;
    // ErrorHandlerBybit::unknown_outcome: the venue's codes of unknown outcome.
    std::span<const std::int64_t> unknown_outcome_codes = error::kUnknownOutcomeCodes;
    // How its contract orders are written.
    OrderForm order_form = {};
};

// The market's path: its prefix, then `tail` ("/order/create").
std::string path_of(const Market& market, std::string_view tail);

// The parts a client is made of; Record is the venue's instrument record.
template <typename Record>
struct Parts {
    RestClient rest_client;
    std::string base_url; // the Bybit REST host of the environment
    std::string client_id;
    std::unordered_map<std::string, Record> symbol_info;
    SymbolInfoMap unified_symbol_info;
};

// "Client { rest_client: .., base_url: .., client_id: .., symbol_info:
// {..N symbols}, unified_symbol_info: {..N symbols} }"
std::string client_debug_string(const RestClient& rest, std::string_view base_url, std::string_view client_id,
                                std::size_t symbols, std::size_t unified_symbols);

// What every Bybit client keeps: its REST client, host, id and the symbol
// maps read at creation.
template <typename Record>
class ClientState {
public:
    explicit ClientState(Parts<Record> parts)
        : rest_client_(std::move(parts.rest_client)),
          base_url_(std::move(parts.base_url)),
          client_id_(std::move(parts.client_id)),
          symbol_info_(std::move(parts.symbol_info)),
          unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

    // A request URI on this client's host (after ZORVANE_HOST_OVERRIDES).
    std::expected<vx_core::client::Uri, vx_core::utils::Error> build_uri(
        std::string_view path, const std::optional<kit::Query>& params) const {
        return request_uri(base_url_, path, params);
    }

    const RestClient& rest_client() const noexcept { return rest_client_; }
    const std::unordered_map<std::string, Record>& symbol_records() const noexcept { return symbol_info_; }
    const SymbolInfoMap& unified_symbols() const noexcept { return unified_symbol_info_; }

protected:
    std::string state_debug_string() const {
        return client_debug_string(rest_client_, base_url_, client_id_, symbol_info_.size(),
                                   unified_symbol_info_.size());
    }

    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    std::unordered_map<std::string, Record> symbol_info_;
    SymbolInfoMap unified_symbol_info_;
};

using FuturesParts = Parts<models::GetFuturesSymbolData>;
using FuturesClientState = ClientState<models::GetFuturesSymbolData>;

// The query of GET /v5/market/instruments-info for the market's category:
// "symbol" when given, and "baseCoin", "cursor" and "limit" (1 to 50) from
// the extra parameters; every other key is left out.
Result<kit::Query> instruments_query(const Market& market, const std::optional<std::string>& symbol,
                                     const std::optional<ent::order::ExtraParams>& extra_params);

// One page of GET /v5/market/instruments-info read as List.
template <typename List>
boost::asio::awaitable<Result<List>> symbol_page(const Market& market, std::string_view base_url,
                                                 const RestClient& rest, kit::Query query) {
    kit::OperationLabels labels{"get_symbol_info", "Get symbol info", market.log_target,
                                "Unable to parse symbol info: "};
    auto reply = co_await kit::get_reply<models::Response<List>>(
        rest, request_uri(base_url, path_of(market, "/market/instruments-info"), query), std::move(labels));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

// Instrument pages followed at most in one query: at Bybit's default 500 a
// page, far more instruments than a category lists.
inline constexpr std::size_t kMaxInstrumentPages = 50;

// GET /v5/market/instruments-info read as List; a pair is sent as the market
// spells it. The pages of a paged category (linear, inverse, option) are
// followed by their cursor and joined, unless the caller asks for one page
// by its "cursor"; spot has one page.
template <typename List>
boost::asio::awaitable<Result<List>> get_symbol_list(const Market& market, std::string_view base_url,
                                                     const RestClient& rest, std::optional<ent::CurrencyPair> pair,
                                                     std::optional<ent::order::ExtraParams> extra_params) {
    std::optional<std::string> symbol;
    if (pair)
        symbol = market.spell(*pair, extra_params);
    auto query = instruments_query(market, symbol, extra_params);
    if (!query)
        co_return std::unexpected(std::move(query.error()));
    if constexpr (!requires(List list) { list.next_page_cursor; }) {
        co_return co_await symbol_page<List>(market, base_url, rest, std::move(*query));
    } else {
        if (query->contains("cursor"))
            co_return co_await symbol_page<List>(market, base_url, rest, std::move(*query));
        List joined;
        const kit::Query first = std::move(*query);
        auto followed = co_await kit::follow_cursor<vx_core::utils::Error>(
            kit::CursorPaging{market.log_target, "get_symbol_info", kMaxInstrumentPages},
            [&](std::optional<std::string> cursor) {
                kit::Query next = first;
                if (cursor)
                    next["cursor"] = std::move(*cursor);
                return symbol_page<List>(market, base_url, rest, std::move(next));
            },
            [&](List&& page) {
                const std::size_t count = page.list.size();
                joined.category = std::move(page.category);
                joined.list.insert(joined.list.end(), std::make_move_iterator(page.list.begin()),
                                   std::make_move_iterator(page.list.end()));
                return kit::PageSeen{page.next_page_cursor.value_or(std::string()), count};
            });
        if (!followed)
            co_return std::unexpected(std::move(followed.error()));
        co_return joined;
    }
}

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_futures_symbol_info(
    const Market& market, std::string_view base_url, const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

// The first steps of every construction: the client id (the configured
// name, else the family's text), the signer and REST client, the host
// (Demo refused) and the symbol-info cache key.
struct Start {
    std::string client_id;
    RestClient rest;
    std::string base_url;
    std::string cache_key;
};
Result<Start> start_client(const Market& market, const RestConfig& config, RequestLimits limits);

// The construction of a client: start_client, then the instrument list from
// the shared cache or one request (`fetch(base_url, rest)`), both symbol
// maps (`key_of` keys the venue records).
template <typename List, typename Fetch, typename KeyOf>
boost::asio::awaitable<Result<Parts<typename decltype(List::list)::value_type>>> build_parts(
    const Market& market, RestConfig config, RequestLimits limits, Fetch fetch, KeyOf key_of) {
    auto start = start_client(market, config, limits);
    if (!start)
        co_return std::unexpected(std::move(start.error()));
    auto list = co_await kit::cached_symbol_list<List>(std::move(config.cache), std::move(start->cache_key),
                                                       [&] { return fetch(start->base_url, start->rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    auto unified = into_unified(*list);
    if (!unified)
        co_return std::unexpected(std::move(unified.error()));
    if (market.labels_symbols) {
        for (auto& [name, info] : *unified)
            info.exchange = market.exchange;
    }
    auto symbol_info = kit::index_records(std::move(list->list), key_of);
    co_return Parts<typename decltype(List::list)::value_type>{std::move(start->rest), std::move(start->base_url),
                                                               std::move(start->client_id), std::move(symbol_info),
                                                               std::move(*unified)};
}

// A client built from its parts (above).
template <typename Client, typename List, typename Fetch, typename KeyOf>
boost::asio::awaitable<Result<std::unique_ptr<Client>>> create_client(const Market& market, RestConfig config,
                                                                      RequestLimits limits, Fetch fetch,
                                                                      KeyOf key_of) {
    auto parts = co_await build_parts<List>(market, std::move(config), limits, std::move(fetch), std::move(key_of));
    if (!parts)
        co_return std::unexpected(std::move(parts.error()));
    co_return std::make_unique<Client>(std::move(*parts));
}

// The construction of a linear or inverse client.
boost::asio::awaitable<Result<FuturesParts>> build_futures_parts(const Market& market, RestConfig config,
                                                                 RequestLimits limits);

template <typename Client>
boost::asio::awaitable<Result<std::unique_ptr<Client>>> create_futures_client(const Market& market, RestConfig config,
                                                                              RequestLimits limits) {
    auto parts = co_await build_futures_parts(market, std::move(config), limits);
    if (!parts)
        co_return std::unexpected(std::move(parts.error()));
    co_return std::make_unique<Client>(std::move(*parts));
}

// The symbol-information answer from the client's map: everything, or the
// one pair as the market spells it ("Unable to find symbol info for {}").
Result<SymbolInfoMap> symbol_info_from(const Market& market, const SymbolInfoMap& map,
                                       const std::optional<ent::CurrencyPair>& symbol,
                                       const std::optional<ent::order::ExtraParams>& params);

// The caller's extra parameters, applied last so that they win; a value that
// does not read fails with "Unable to parse {} value: {}, error: {}". Keys
// that are no documented field of POST /v5/order/create are not sent;
// positionIdx and isLeverage go as integers.
Result<void> apply_extra_params(kit::Body& body, const ent::order::ExtraParams& params, ExtraParamForm form);

// "{} does not support {}" with the market's name.
vx_core::utils::Error unsupported(ent::Exchange exchange, std::string_view operation);

// --- checks of the caller's values -----------------------------------------------

// "This currency pair is invalid: {}" naming the pair.
vx_core::utils::Error invalid_pair(const ent::CurrencyPair& pair);
// "The quantity is invalid: {}, quantity must be within: {}, and: {}"
// unless min <= quantity <= max (a NaN quantity fails too).
Result<void> check_quantity(double quantity, double min, double max);
// The quantity cut down (never up) to a whole number of the instrument's
// `qtyStep`, as number text: 150.7 of step 1 is "150", 10.5 of step 0.1
// "10.5".
std::string cut_quantity(double quantity, double qty_step);

// Unless the quantity cut to whole steps of `qty_step` is still at least
// `min`: "The quantity is invalid: {}, cut down to the quantity step {} it
// is {}, below the minimum {}"; a step that is not above 0 fails too.
Result<void> check_step(double quantity, double qty_step, double min);

// The instrument under `key`, or invalid_pair(shown); then the quantity
// checked against its lot-size bounds and, cut to its step, its minimum.
template <typename Record>
Result<const Record*> checked_instrument(const std::unordered_map<std::string, Record>& symbol_info,
                                         const std::string& key, const ent::CurrencyPair& shown, double quantity) {
    const auto it = symbol_info.find(key);
    if (it == symbol_info.end())
        return std::unexpected(invalid_pair(shown));
    const auto& lot = it->second.lot_size_filter;
    if (auto checked = check_quantity(quantity, lot.min_order_qty, lot.max_order_qty); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto checked = check_step(quantity, lot.qty_step, lot.min_order_qty); !checked)
        return std::unexpected(std::move(checked.error()));
    return &it->second;
}

template <typename Record>
Result<const Record*> checked_instrument(const std::unordered_map<std::string, Record>& symbol_info,
                                         const ent::CurrencyPair& pair, double quantity) {
    return checked_instrument(symbol_info, pair.symbol(), pair, quantity);
}

// Numbers sent as text: the shortest decimal that reads back, no exponent.
std::string number_text(double value);

// The orderType of an order of `kind`: "Market" for a market order or a
// stop market one, "Limit" for a limit order or a stop limit one (Bybit
// takes no other; a stop is a conditional order with a triggerPrice);
// "Invalid order type: {}" for any other kind.
Result<std::string_view> order_type_name(ent::order::OrderType::Kind kind);

// A stop's triggerPrice as number text: "The trigger price is invalid: {},
// it must be a finite number above 0" unless it is.
Result<std::string> trigger_price_text(const ent::order::OrderType& type);

// The orderFilter of the conditional orders of a market that keeps them
// apart (Market::stops_apart).
inline constexpr std::string_view kStopOrderFilter = "StopOrder";

// The query of GET /v5/order/realtime: category, symbol, and the extra
// parameters that the endpoint takes, openOnly (0 to 2) and limit (1 to 50)
// checked.
Result<kit::Query> open_orders_query(const Market& market, const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params);

// --- requests the markets send alike ----------------------------------------------

// "positionIdx" (a JSON integer): 0 one-way; in hedge mode 1 for the buy
// side and 2 for the sell side, a reduce-only order closing the opposite side.
int position_idx(const ent::order::OrderRequest& request);

// The body of a linear or option order before its type and extra
// parameters: symbol, qty (cut down to whole steps of `qty_step`), reduceOnly,
// positionIdx and timeInForce (as the market's order_form writes them), price
// of a limit order, side, category and orderLinkId.
kit::Body derivative_order_body(const Market& market, const ent::order::OrderRequest& request,
                                const std::string& symbol, double qty_step);

// POST /v5/order/create with the body; the acknowledgement as a unified order.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order(
    const Market& market, std::string_view base_url, const RestClient& rest, kit::Body body,
    ent::order::OrderRequest request);

// The body of POST /order/create for a contract order: "Invalid order type:
// {}" unless market, limit or a stop kind of them; the fields of
// derivative_order_body, orderType, a stop limit's price, a stop's
// triggerPrice and triggerDirection, then the extra parameters over them, all
// in the market's order_form. Without extra parameters the venue takes, the
// body comes as its
// text (what the map would write), else as the map; `Map` asks for the map
// in every case.
enum class ContractBodyForm { Any, Map };
using ContractOrderBody = std::variant<vx_core::json::RawJson, kit::Body>;
Result<ContractOrderBody> contract_order_body(const Market& market, const ent::order::OrderRequest& request,
                                              double qty_step,
                                              ContractBodyForm form = ContractBodyForm::Any);

// POST /order/create of a contract order (linear, inverse; Zoomex's in its
// string types): "Invalid order type: {}" unless market, limit or a stop
// kind of them; the pair and quantity checked against the instrument, then
// the body of contract_order_body.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_contract_order(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::unordered_map<std::string, models::GetFuturesSymbolData>& symbols, ent::order::OrderRequest request);

// POST /v5/order/amend: category, symbol, the order id, qty (cut down to
// whole steps of `qty_step`) and price; with `pass_filters` also the caller's
// "baseCoin", "settleCoin" and "orderFilter". The caller has checked the
// instrument and the quantity.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> amend_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::ReplaceOrderRequest request,
    double qty_step, bool pass_filters);

// POST /v5/order/cancel. A market that keeps its stops apart cancels a stop
// under orderFilter StopOrder, anything else under Bybit's default (Order),
// and, where Bybit does not hold the id there (110001, 170213), tries the
// other; a caller's own orderFilter is sent as it is, once.
// https://bybit-exchange.github.io/docs/v5/order/cancel-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::CancelOrderRequest request);

boost::asio::awaitable<Result<void>> cancel_all_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest,
                                                       ent::order::CancelAllOrdersRequest request);

// One page of open orders with the given query.
boost::asio::awaitable<Result<models::GetOrderResult>> open_orders_page(const Market& market,
                                                                        std::string_view base_url,
                                                                        const RestClient& rest, kit::Query query);

// Open-order pages followed at most in one query: with 50 orders a page,
// far more than Bybit lets an account keep open.
inline constexpr std::size_t kMaxOpenOrderPages = 100;

// The pages of open orders converted at once: the result keeps every page's
// orders, the last page's category and cursor.
using OpenOrders = std::vector<ent::order::UnifiedOrder<models::SharedOrderPage>>;

// One page of open orders (a market that does not page them), read with
// the pairs' rules in `symbols` (models::into_unified of a page).
boost::asio::awaitable<Result<OpenOrders>> open_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
                                                       std::optional<ent::order::ExtraParams> params,
                                                       const SymbolInfoMap& symbols);

// Open orders page after page while the pages are full: it stops at a short
// page, at an empty next cursor, at a cursor the venue repeats, and after
// kMaxOpenOrderPages pages (linear, inverse, option, spot).
boost::asio::awaitable<Result<OpenOrders>> paged_open_orders(const Market& market, std::string_view base_url,
                                                             const RestClient& rest,
                                                             std::optional<ent::CurrencyPair> symbol,
                                                             std::optional<ent::order::ExtraParams> params,
                                                             const SymbolInfoMap& symbols);

// The caller's filters, or, where the market needs a settle coin and none
// of symbol, settleCoin, cursor and (where the list takes it as enough)
// baseCoin is given, the filters once per settle coin of the market.
std::vector<std::optional<ent::order::ExtraParams>> list_filters(const Market& market,
                                                                 const std::optional<ent::CurrencyPair>& symbol,
                                                                 const std::optional<ent::order::ExtraParams>& params,
                                                                 bool base_coin_enough);

// The market's open orders: one list (one page, or every page where the
// market pages them) per filter of list_filters, joined.
boost::asio::awaitable<Result<OpenOrders>> all_open_orders(const Market& market, std::string_view base_url,
                                                           const RestClient& rest,
                                                           std::optional<ent::CurrencyPair> symbol,
                                                           std::optional<ent::order::ExtraParams> params,
                                                           const SymbolInfoMap& symbols);

// GET /v5/market/kline of the market's category: up to `count` candles of
// the pair between start and end, as Bybit lists them (newest first), each
// read with the pair's rules from `symbols`. Public: nothing is signed.
// https://bybit-exchange.github.io/docs/v5/market/kline
boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> kline(
    const Market& market, std::string_view base_url, const RestClient& rest, const SymbolInfoMap& symbols,
    ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
    std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count);

// Position pages followed at most in one query: at up to 200 positions a
// page, far more than an account holds.
inline constexpr std::size_t kMaxPositionPages = 50;

// GET /v5/order/realtime by orderLinkId or orderId: one order as the order
// stream would tell it, none when Bybit does not list it. Bybit answers by id
// for open orders and for the account's 500 most recent ended ones (openOnly
// is not sent: it is ignored when an id is given). A market that keeps its
// stops apart asks its conditional orders next (orderFilter StopOrder), then
// the history (GET /v5/order/history) lists what ended before.
// https://bybit-exchange.github.io/docs/v5/order/open-order
boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::CurrencyPair symbol,
    ent::order::OrderId order_id, const SymbolInfoMap& symbols);

// GET /v5/position/list: "limit", "cursor", "baseCoin" and "settleCoin" from
// the extra parameters; every page followed unless the caller asks for one
// by its "cursor"; without a symbol, once per filter of list_filters.
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> open_positions(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::optional<ent::CurrencyPair>& symbol, const std::optional<ent::order::ExtraParams>& params,
    const SymbolInfoMap& symbols);

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest,
    std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins);

// A Bybit V5 client of one market: the BaseClient operations and the venue
// operations that every market sends alike. A market's client derives from
// it with itself as Venue, adds place_order and replace_order, and declares
// again any operation it does otherwise (the derived one is the one called).
template <typename Venue, typename Record>
class MarketClient : public kit::UnifiedRestAdapter<Venue>,
                     public ClientState<Record>,
                     public kit::OrderStateSource {
public:
    MarketClient(const Market& market, Parts<Record> parts)
        : ClientState<Record>(std::move(parts)), market_(&market) {}

    boost::asio::awaitable<std::string> base_url() const override { co_return this->base_url_; }
    std::string client_id() const override { return this->client_id_; }
    ent::Exchange exchange() const override { return market_->exchange; }
    std::string debug_string() const override { return this->state_debug_string(); }

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
        ent::order::CancelOrderRequest request) const {
        return v5::cancel_order(*market_, this->base_url_, this->rest_client_, std::move(request));
    }
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
        return v5::cancel_all_orders(*market_, this->base_url_, this->rest_client_, std::move(request));
    }
    boost::asio::awaitable<Result<OpenOrders>> get_open_orders(std::optional<ent::CurrencyPair> symbol,
                                                               std::optional<ent::order::ExtraParams> params) const {
        return all_open_orders(*market_, this->base_url_, this->rest_client_, std::move(symbol), std::move(params),
                               this->unified_symbol_info_);
    }
    boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
        co_return co_await open_positions(*market_, this->base_url_, this->rest_client_, symbol, params,
                                          this->unified_symbol_info_);
    }
    boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> get_account_balance(
        std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) const {
        return account_balance(*market_, this->base_url_, this->rest_client_, std::move(params), std::move(coins));
    }
    // From memory; sends nothing.
    boost::asio::awaitable<Result<SymbolInfoMap>> get_symbol_info(std::optional<ent::CurrencyPair> symbol,
                                                                  std::optional<ent::order::ExtraParams> params) const {
        co_return symbol_info_from(*market_, this->unified_symbol_info_, symbol, params);
    }
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> get_order_book_snapshot(
        ent::CurrencyPair /*symbol*/, std::optional<ent::order::ExtraParams> /*params*/) const {
        co_return std::unexpected(unsupported(market_->exchange, "get_order_book_snapshot"));
    }
    boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>>
    order_state(ent::CurrencyPair symbol, ent::order::OrderId order_id) const override {
        co_return co_await v5::order_state(*market_, this->base_url_, this->rest_client_, std::move(symbol),
                                           std::move(order_id), this->unified_symbol_info_);
    }

protected:
    const Market& venue_market() const noexcept { return *market_; }

private:
    const Market* market_;
};

} // namespace vx_exchanges::bybit::v5
