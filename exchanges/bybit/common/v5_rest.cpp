#include "bybit/common/v5_rest.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "bybit/common/models/kline.hpp"
#include "bybit/common/models/position.hpp"
#include "bybit/common/models/ws_private.hpp"
#include "bybit/common/models/response.hpp"
#include "kit/contracts.hpp"
#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "kit/text_params.hpp"
#include "kit/venue_code.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::bybit::v5 {

namespace {

using vx_core::utils::Error;
using models::Response;

constexpr std::string_view kLimitRange = "Invalid limit request params input, must within 1 to 50!";

// "limit" of the list queries: a u8 text from 1 to 50, sent as given.
Result<void> check_limit(const std::string& value) {
    const auto limit = kit::parse_u8(value);
    if (!limit)
        return std::unexpected(
            Error(fmt::format("Unable to parse limit value: {}, error: {}", kit::quoted(value), limit.error())));
    if (*limit == 0 || *limit > 50)
        return std::unexpected(Error(std::string(kLimitRange)));
    return {};
}

const std::string* find(const std::optional<ent::order::ExtraParams>& params, const std::string& key) {
    if (!params)
        return nullptr;
    const auto it = params->find(key);
    return it == params->end() ? nullptr : &it->second;
}

kit::OperationLabels labels(const Market& market, vx_core::client::rest::common::Operation operation,
                            vx_core::client::rest::common::Description description, std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), market.log_target, parse_prefix};
}

std::expected<vx_core::client::Uri, Error> post_uri(std::string_view base_url, std::string_view path) {
    return request_uri(base_url, path, std::nullopt);
}

} // namespace

std::expected<vx_core::client::Uri, Error> request_uri(std::string_view base_url, std::string_view path,
                                                       const std::optional<kit::Query>& query) {
    return build_uri(vx_core::client::host_override(base_url), path, query);
}

namespace {

Error param_error(std::string_view name, const std::string& value, std::string_view reason) {
    return Error(fmt::format("Unable to parse {} value: {}, error: {}", name, kit::quoted(value), reason));
}

} // namespace

namespace {

// The request fields of POST /v5/order/create that Bybit documents
// (https://bybit-exchange.github.io/docs/v5/order/create-order); the
// caller's other keys (the engine's own "id", "market_price") are not sent.
constexpr std::string_view kOrderCreateFields[] = {
    "category",      "symbol",      "isLeverage",   "side",         "orderType",    "qty",
    "marketUnit",    "rpiTakerAccess", "slippageToleranceType", "slippageTolerance", "price", "triggerDirection",
    "orderFilter",   "triggerPrice", "triggerBy",   "orderIv",      "timeInForce",  "positionIdx",
    "orderLinkId",   "takeProfit",  "stopLoss",     "tpTriggerBy",  "slTriggerBy",  "reduceOnly",
    "closeOnTrigger", "smpType",    "mmp",          "tpslMode",     "tpLimitPrice", "slLimitPrice",
    "tpOrderType",   "slOrderType", "bboSideType",  "bboLevel"};

bool documented_order_field(std::string_view key) {
    for (const auto field : kOrderCreateFields)
        if (field == key)
            return true;
    return false;
}

} // namespace

Result<void> apply_extra_params(kit::Body& body, const ent::order::ExtraParams& params, ExtraParamForm form) {
    const bool texts = form == ExtraParamForm::Texts;
    const bool spot = form == ExtraParamForm::Spot || form == ExtraParamForm::SpotMargin;
    for (const auto& [key, value] : params) {
        if (form == ExtraParamForm::Spot && (key == "auto_repay" || key == "auto_borrow")) {
            const auto flag = kit::parse_bool(value);
            if (!flag)
                return std::unexpected(param_error("isLeverage", value, flag.error()));
            body["isLeverage"] = *flag ? 1 : 0;
        } else if (key == "mmp" || key == "closeOnTrigger") {
            const auto flag = kit::parse_bool(value);
            if (!flag)
                return std::unexpected(param_error(key, value, flag.error()));
            if (texts && key == "closeOnTrigger")
                body[key] = boost::json::string(value);
            else
                body[key] = *flag;
        } else if (!spot && (key == "stopLoss" || key == "takeProfit")) {
            const auto price = kit::parse_f64(value);
            if (!price)
                return std::unexpected(param_error(key, value, price.error()));
            if (texts)
                body[key] = boost::json::string(number_text(*price));
            else
                body[key] = *price; // not finite: written as null
        } else if (key == "triggerDirection") {
            const auto direction = kit::parse_u8(value);
            if (!direction)
                return std::unexpected(param_error(key, value, direction.error()));
            if (*direction != 1 && *direction != 2)
                return std::unexpected(Error(fmt::format("Unable to parse triggerDirection value: {}, error: {}",
                                                         *direction, kit::quoted("value must be 1 or 2"))));
            body[key] = *direction;
        } else if (key == "positionIdx" || key == "isLeverage") {
            // Integers on the wire.
            const auto number = kit::parse_u8(value);
            if (!number)
                return std::unexpected(param_error(key, value, number.error()));
            body[key] = *number;
        } else if (documented_order_field(key)) {
            body[key] = boost::json::string(value);
        }
    }
    return {};
}

std::string plain_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& /*params*/) {
    return pair.symbol();
}

std::string client_debug_string(const RestClient& rest, std::string_view base_url, std::string_view client_id,
                                std::size_t symbols, std::size_t unified_symbols) {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, symbol_info: {{..{} symbols}}, "
                       "unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest), vx_core::utils::debug_text(base_url),
                       vx_core::utils::debug_text(client_id), symbols, unified_symbols);
}

Result<kit::Query> instruments_query(const Market& market, const std::optional<std::string>& symbol,
                                     const std::optional<ent::order::ExtraParams>& extra_params) {
    kit::Query query{{"category", std::string(market.category)}};
    if (symbol)
        query["symbol"] = *symbol;
    if (extra_params) {
        for (const auto& [key, value] : *extra_params) {
            if (key == "baseCoin" || key == "cursor") {
                query[key] = value;
            } else if (key == "limit") {
                if (auto checked = check_limit(value); !checked)
                    return std::unexpected(std::move(checked.error()));
                query[key] = value;
            }
        }
    }
    return query;
}

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_futures_symbol_info(
    const Market& market, std::string_view base_url, const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return get_symbol_list<models::GetFuturesSymbolResult>(market, base_url, rest, std::move(symbol),
                                                           std::move(extra_params));
}

std::string path_of(const Market& market, std::string_view tail) {
    std::string path(market.path_prefix);
    path.append(tail);
    return path;
}

Result<Start> start_client(const Market& market, const RestConfig& config, RequestLimits limits) {
    std::string client_id = config.client_name           ? *config.client_name
                            : market.client_family.empty() ? to_string(market.api)
                                                           : std::string(market.client_family);
    headers_builder::HeadersBuilderBybit signer(market.api, config.api_key, config.api_secret,
                                                config.recv_window.value_or(market.default_recv_window),
                                                &vx_core::utils::time::get_current_milliseconds, market.sign_type);
    error::ErrorHandlerBybit decoder;
    decoder.every_code_unknown = market.every_code_unknown;
    decoder.plain_status = market.plain_status;
    decoder.unknown_outcome = market.unknown_outcome_codes;
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerBybit>(
                        client_id, market.exchange, false, decoder),
                    std::move(signer), limits);
    if (market.rest_host != nullptr) {
        auto host = market.rest_host(config.environment);
        if (!host)
            return std::unexpected(std::move(host.error()));
        // As Bybit's: the family's name, the address and the suffix.
        std::string key = fmt::format("{}_{}_symbol_info", market.client_family, *host);
        return Start{std::move(client_id), std::move(rest), std::move(*host), std::move(key)};
    }
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        return std::unexpected(host.error());
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        return std::unexpected(std::move(key.error()));
    return Start{std::move(client_id), std::move(rest), std::string(*host), std::move(*key)};
}

boost::asio::awaitable<Result<FuturesParts>> build_futures_parts(const Market& market, RestConfig config,
                                                                 RequestLimits limits) {
    return build_parts<models::GetFuturesSymbolResult>(
        market, std::move(config), limits,
        [&market](std::string_view base, const RestClient& rest) {
            return get_futures_symbol_info(market, base, rest, std::nullopt, std::nullopt);
        },
        [](const models::GetFuturesSymbolData& data) { return data.symbol; });
}

Result<SymbolInfoMap> symbol_info_from(const Market& market, const SymbolInfoMap& map,
                                       const std::optional<ent::CurrencyPair>& symbol,
                                       const std::optional<ent::order::ExtraParams>& params) {
    if (!symbol)
        return map;
    std::string key = market.spell(*symbol, params);
    const auto it = map.find(key);
    if (it == map.end())
        return std::unexpected(Error(fmt::format("Unable to find symbol info for {}", key)));
    SymbolInfoMap one;
    one.emplace(std::move(key), it->second);
    return one;
}

Error unsupported(ent::Exchange exchange, std::string_view operation) { return kit::unsupported(exchange, operation); }

Error invalid_pair(const ent::CurrencyPair& pair) { return kit::invalid_pair(pair); }

Result<void> check_quantity(double quantity, double min, double max) {
    // Written so that a NaN quantity fails too.
    if (!(min <= quantity && quantity <= max))
        return std::unexpected(kit::invalid_quantity(quantity, min, max));
    return {};
}

std::string cut_quantity(double quantity, double qty_step) {
    return number_text(kit::ContractSize{1.0, qty_step}.contracts(quantity));
}

Result<void> check_step(double quantity, double qty_step, double min) {
    const double cut = kit::ContractSize{1.0, qty_step}.contracts(quantity);
    // Written so that a NaN cut (no step) fails too.
    if (!(cut >= min && cut > 0))
        return std::unexpected(Error(fmt::format(
            "The quantity is invalid: {}, cut down to the quantity step {} it is {}, below the minimum {}",
            vx_core::utils::debug_float(quantity), vx_core::utils::debug_float(qty_step),
            vx_core::utils::debug_float(cut), vx_core::utils::debug_float(min))));
    return {};
}

std::string number_text(double value) { return vx_core::utils::display_float(value); }

Result<kit::Query> open_orders_query(const Market& market, const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params) {
    kit::Query query{{"category", std::string(market.category)}};
    if (symbol)
        query["symbol"] = market.spell(*symbol, params);
    if (!params)
        return query;
    for (const auto& [key, value] : *params) {
        if (key == "baseCoin" || key == "settleCoin" || key == "orderId" || key == "orderLinkId" ||
            key == "orderFilter" || key == "cursor") {
            query[key] = value;
        } else if (key == "openOnly") {
            const auto open_only = kit::parse_u8(value);
            if (!open_only)
                return std::unexpected(Error(
                    fmt::format("Unable to parse openOnly value: {}, error: {}", kit::quoted(value), open_only.error())));
            if (*open_only > 2)
                return std::unexpected(Error("Invalid openOnly request params input, only 0,1,2 are valid!"));
            query[key] = value;
        } else if (key == "limit") {
            if (auto checked = check_limit(value); !checked)
                return std::unexpected(std::move(checked.error()));
            query[key] = value;
        }
    }
    return query;
}

int position_idx(const ent::order::OrderRequest& request) {
    if (!request.hedge_mode)
        return 0;
    const bool buy = request.side == ent::order::OrderSide::Buy;
    return buy != request.reduce_only ? 1 : 2;
}

Result<std::string_view> order_type_name(ent::order::OrderType::Kind kind) {
    using Kind = ent::order::OrderType::Kind;
    switch (kind) {
    case Kind::Market:
    case Kind::StopMarket: return "Market";
    case Kind::Limit:
    case Kind::StopLimit: return "Limit";
    default: return std::unexpected(Error(fmt::format("Invalid order type: {}", ent::order::to_string(kind))));
    }
}

Result<std::string> trigger_price_text(const ent::order::OrderType& type) {
    const double price = type.trigger_price();
    // Written so that a NaN trigger price fails too.
    if (!(price > 0) || !std::isfinite(price))
        return std::unexpected(Error(fmt::format("The trigger price is invalid: {}, it must be a finite number above 0",
                                                 vx_core::utils::debug_float(price))));
    return number_text(price);
}

namespace {

// The keys a contract order's own fields use, ascending as the map orders
// them, each with its quoted form.
enum class OrderKey : std::size_t {
    Category, OrderLinkId, OrderType, PositionIdx, Price, Qty, ReduceOnly, Side, Symbol, TimeInForce,
    TriggerDirection, TriggerPrice, Count
};
constexpr std::string_view kOrderKeys[] = {"category",    "orderLinkId", "orderType", "positionIdx",
                                           "price",       "qty",         "reduceOnly", "side",
                                           "symbol",      "timeInForce", "triggerDirection", "triggerPrice"};
constexpr std::string_view kQuotedOrderKeys[] = {
    R"("category":)", R"("orderLinkId":)", R"("orderType":)",   R"("positionIdx":)",
    R"("price":)",    R"("qty":)",         R"("reduceOnly":)",  R"("side":)",
    R"("symbol":)",   R"("timeInForce":)", R"("triggerDirection":)", R"("triggerPrice":)"};
static_assert(std::size(kOrderKeys) == static_cast<std::size_t>(OrderKey::Count));
static_assert(std::size(kQuotedOrderKeys) == std::size(kOrderKeys));
static_assert(std::ranges::is_sorted(kOrderKeys));

// A contract order's body fields before the caller's extra parameters. The
// texts made for it are held here and the fields view them, so it stays
// where it was made.
class OrderFields {
public:
    using Value = std::variant<std::monostate, std::string_view, std::int64_t, bool>;

    OrderFields(const Market& market, const ent::order::OrderRequest& request, std::string symbol, double qty_step)
        : symbol_(std::move(symbol)), qty_(cut_quantity(request.quantity, qty_step)) {
        using Kind = ent::order::OrderType::Kind;
        const Kind kind = request.order_type.kind();
        set(OrderKey::Symbol, std::string_view(symbol_));
        set(OrderKey::Qty, std::string_view(qty_));
        set(OrderKey::ReduceOnly, request.reduce_only);
        set(OrderKey::PositionIdx, std::int64_t{market.order_form.one_way ? 0 : position_idx(request)});
        set(OrderKey::Side, ent::order::to_exchange_format(request.side, market.exchange));
        set(OrderKey::Category, market.category);
        const bool as_asked = market.order_form.time_in_force_as_asked;
        ent::order::TimeInForce tif = ent::order::TimeInForce::IOC;
        if (request.post_only && (as_asked || kind == Kind::Limit))
            tif = ent::order::TimeInForce::PostOnly;
        else if (as_asked || kind != Kind::Market)
            tif = request.time_in_force;
        set(OrderKey::TimeInForce, ent::order::to_exchange_format(tif, market.exchange));
        if (kind == Kind::Limit)
            set_price(request.price);
        if (request.client_order_id)
            set(OrderKey::OrderLinkId, std::string_view(request.client_order_id->value));
    }
    OrderFields(const OrderFields&) = delete;
    OrderFields& operator=(const OrderFields&) = delete;

    void set(OrderKey key, Value value) { values_[static_cast<std::size_t>(key)] = value; }
    void set_price(double price) {
        price_ = number_text(price);
        set(OrderKey::Price, std::string_view(price_));
    }
    void set_trigger_price(std::string text) {
        trigger_price_ = std::move(text);
        set(OrderKey::TriggerPrice, std::string_view(trigger_price_));
    }

    kit::Body body() const {
        kit::Body body;
        for (std::size_t i = 0; i < values_.size(); ++i)
            std::visit(
                [&](const auto& value) {
                    using V = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<V, std::string_view>)
                        body.emplace(kOrderKeys[i], boost::json::string(value));
                    else if constexpr (!std::is_same_v<V, std::monostate>)
                        body.emplace(kOrderKeys[i], value);
                },
                values_[i]);
        return body;
    }

    // The body's text as the map would write it, without building the map:
    // an order's path makes this once per order.
    vx_core::json::RawJson text() const {
        vx_core::json::RawJson out;
        out.text.reserve(256);
        vx_core::json::Writer w(out.text);
        char separator = '{';
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (std::holds_alternative<std::monostate>(values_[i]))
                continue;
            w.put(separator);
            separator = ',';
            w.raw(kQuotedOrderKeys[i]);
            std::visit(
                [&](const auto& value) {
                    using V = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<V, std::string_view>)
                        w.string(value);
                    else if constexpr (std::is_same_v<V, bool>)
                        w.boolean(value);
                    else if constexpr (std::is_same_v<V, std::int64_t>)
                        w.integer(value);
                },
                values_[i]);
        }
        w.put('}');
        return out;
    }

private:
    std::string symbol_;
    std::string qty_;
    std::string price_;
    std::string trigger_price_;
    std::array<Value, static_cast<std::size_t>(OrderKey::Count)> values_{};
};

template <typename B>
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order_with(
    const Market& market, std::string_view base_url, const RestClient& rest, B body,
    ent::order::OrderRequest request) {
    auto reply = co_await kit::post_reply<Response<models::CreateOrderResult>>(
        rest, post_uri(base_url, path_of(market, "/order/create")), std::move(body),
        labels(market, "place_order", kit::place_order_description(request),
               "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, market.exchange);
}

} // namespace

kit::Body derivative_order_body(const Market& market, const ent::order::OrderRequest& request,
                                const std::string& symbol, double qty_step) {
    return OrderFields(market, request, symbol, qty_step).body();
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order(
    const Market& market, std::string_view base_url, const RestClient& rest, kit::Body body,
    ent::order::OrderRequest request) {
    return send_order_with(market, base_url, rest, std::move(body), std::move(request));
}

Result<ContractOrderBody> contract_order_body(const Market& market, const ent::order::OrderRequest& request,
                                              double qty_step, ContractBodyForm form) {
    using Kind = ent::order::OrderType::Kind;
    const Kind kind = request.order_type.kind();
    const auto order_type = order_type_name(kind);
    if (!order_type)
        return std::unexpected(order_type.error());
    OrderFields fields(market, request, request.currency_pair.symbol(), qty_step);
    fields.set(OrderKey::OrderType, *order_type);
    if (kind == Kind::StopLimit)
        fields.set_price(request.price);
    if (request.order_type.is_stop()) {
        auto trigger = trigger_price_text(request.order_type);
        if (!trigger)
            return std::unexpected(std::move(trigger.error()));
        fields.set_trigger_price(std::move(*trigger));
        fields.set(OrderKey::TriggerDirection,
                   std::int64_t{request.order_type.trigger_direction() == ent::order::Direction::Up ? 1 : 2});
    }
    // The extra parameters set their keys over the fields. Most orders carry
    // none that the venue takes: their body is written without a map.
    kit::Body extras;
    if (request.extra_params) {
        if (auto applied = apply_extra_params(extras, *request.extra_params, market.order_form.extras); !applied)
            return std::unexpected(std::move(applied.error()));
    }
    if (extras.empty() && form == ContractBodyForm::Any)
        return fields.text();
    kit::Body body = fields.body();
    for (auto& [key, value] : extras)
        body.insert_or_assign(key, std::move(value));
    return body;
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_contract_order(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::unordered_map<std::string, models::GetFuturesSymbolData>& symbols, ent::order::OrderRequest request) {
    // The order type is refused before the instrument is looked at.
    if (auto order_type = order_type_name(request.order_type.kind()); !order_type)
        co_return std::unexpected(std::move(order_type.error()));
    const auto instrument = v5::checked_instrument(symbols, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    auto body = contract_order_body(market, request, (*instrument)->lot_size_filter.qty_step);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    if (auto* text = std::get_if<vx_core::json::RawJson>(&*body))
        co_return co_await send_order_with(market, base_url, rest, std::move(*text), std::move(request));
    co_return co_await send_order_with(market, base_url, rest, std::get<kit::Body>(std::move(*body)),
                                       std::move(request));
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> amend_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::ReplaceOrderRequest request,
    double qty_step, bool pass_filters) {
    kit::Body body{{"category", boost::json::string(market.category)},
                   {"symbol", boost::json::string(market.spell(request.currency_pair, request.extra_params))},
                   {"qty", boost::json::string(cut_quantity(request.quantity, qty_step))},
                   {"price", boost::json::string(number_text(request.price))}};
    if (pass_filters) {
        for (const char* key : {"baseCoin", "settleCoin", "orderFilter"}) {
            if (const std::string* value = find(request.extra_params, key))
                body[key] = boost::json::string(*value);
        }
    }
    if (const auto* client_id = request.order_id.client_order_id())
        body["orderLinkId"] = boost::json::string(client_id->value);
    else
        body["orderId"] = boost::json::string(request.order_id.to_string());
    auto reply = co_await kit::post_reply<Response<models::ReplaceOrderResult>>(
        rest, post_uri(base_url, path_of(market, "/order/amend")), std::move(body),
        labels(market, "replace_order", "Replace order for " + ent::order::debug_string(request),
               "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(*reply, request, market.exchange);
}

namespace {

// Bybit's codes for an order it does not hold (docs/v5/error): 110001, and
// spot's 170213 "Order does not exist.".
constexpr std::int64_t kNotHeld[] = {110001, 170213};

} // namespace

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::order::CancelOrderRequest request) {
    kit::Body body{{"category", boost::json::string(market.category)}};
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    body["symbol"] = boost::json::string(market.spell(*request.currency_pair, request.extra_params));
    if (const auto* client_id = request.order_id.client_order_id())
        body["orderLinkId"] = boost::json::string(client_id->value);
    else
        body["orderId"] = boost::json::string(request.order_id.to_string());
    const std::string* given_filter =
        market.cancel_takes_order_filter ? find(request.extra_params, "orderFilter") : nullptr;
    if (given_filter != nullptr)
        body["orderFilter"] = boost::json::string(*given_filter);
    // Where stops live apart, the one the order was placed as first, then the other.
    std::optional<kit::Body> other;
    if (market.stops_apart && given_filter == nullptr) {
        other = body;
        (request.stop_order ? body : *other)["orderFilter"] = boost::json::string(kStopOrderFilter);
    }
    auto cancel_labels = labels(market, "cancel_order", "Cancel order", "Unable to parse order: ");
    if (other)
        cancel_labels.operation = cancel_labels.operation.expecting(kNotHeld);
    auto reply = co_await kit::post_reply<Response<models::CancelOrderResult>>(
        rest, post_uri(base_url, path_of(market, "/order/cancel")), std::move(body), std::move(cancel_labels));
    if (!reply && other && kit::code_among(reply.error(), kNotHeld)) {
        auto again = co_await kit::post_reply<Response<models::CancelOrderResult>>(
            rest, post_uri(base_url, path_of(market, "/order/cancel")), std::move(*other),
            labels(market, "cancel_order", "Cancel order", "Unable to parse order: "));
        // Held under neither: the first refusal says so as well as the second.
        if (again || !kit::code_among(again.error(), kNotHeld))
            reply = std::move(again);
    }
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::cancel_into_unified(*reply, market.exchange);
}

boost::asio::awaitable<Result<void>> cancel_all_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest,
                                                       ent::order::CancelAllOrdersRequest request) {
    kit::Body body{{"category", boost::json::string(market.category)},
                   {"symbol", boost::json::string(market.spell(request.currency_pair, request.extra_params))}};
    for (const char* key : {"baseCoin", "settleCoin", "orderFilter"}) {
        if (const std::string* value = find(request.extra_params, key))
            body[key] = boost::json::string(*value);
    }
    // Whatever a successful reply says, it is not read.
    auto reply = co_await kit::post_raw(rest, post_uri(base_url, path_of(market, "/order/cancel-all")), std::move(body),
                                        labels(market, "cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// One page of /v5/order/realtime (open and recently ended orders) or of
// /v5/order/history (every ended order); both reply the same list.
boost::asio::awaitable<Result<models::GetOrderResult>> orders_page(const Market& market, std::string_view base_url,
                                                                   const RestClient& rest, std::string_view path,
                                                                   kit::Query query) {
    // Made before the co_await: g++ 12 destroys a conditional's temporary
    // twice inside one.
    auto operation = path.ends_with("/order/history")
                         ? labels(market, "get_order_history", "Get order history", "Unable to parse order: ")
                         : labels(market, "get_open_orders", "Get open orders", "Unable to parse order: ");
    auto reply = co_await kit::get_reply<Response<models::GetOrderResult>>(rest, request_uri(base_url, path, query),
                                                                           std::move(operation));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

boost::asio::awaitable<Result<models::GetOrderResult>> open_orders_page(const Market& market,
                                                                        std::string_view base_url,
                                                                        const RestClient& rest, kit::Query query) {
    co_return co_await orders_page(market, base_url, rest, path_of(market, "/order/realtime"), std::move(query));
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
    const Market& market, std::string_view base_url, const RestClient& rest, ent::CurrencyPair symbol,
    ent::order::OrderId order_id, const SymbolInfoMap& symbols) {
    kit::Query query{{"category", std::string(market.category)},
                     {"symbol", market.spell(symbol, std::nullopt)},
                     {order_id.is_client() ? "orderLinkId" : "orderId", order_id.to_string()}};
    const auto find = [&](const models::GetOrderResult& page) -> std::optional<Result<ent::market::UnifiedOrderUpdate>> {
        for (const models::GetOrderData& data : page.list) {
            const bool same = order_id.is_client() ? data.order_link_id == order_id.to_string()
                                                   : data.order_id == order_id.to_string();
            if (same)
                return models::into_unified_update(data, market.exchange, symbols);
        }
        return std::nullopt;
    };
    auto page = co_await open_orders_page(market, base_url, rest, query);
    if (!page)
        co_return std::unexpected(std::move(page.error()));
    auto found = find(*page);
    if (!found && market.stops_apart) {
        kit::Query stops = query;
        stops["orderFilter"] = std::string(kStopOrderFilter);
        auto stop_page = co_await open_orders_page(market, base_url, rest, std::move(stops));
        if (!stop_page)
            co_return std::unexpected(std::move(stop_page.error()));
        found = find(*stop_page);
    }
    if (!found) {
        // The realtime list keeps only the most recent ended orders; an older
        // one is in the history.
        auto history = co_await orders_page(market, base_url, rest, path_of(market, "/order/history"), std::move(query));
        if (!history)
            co_return std::unexpected(std::move(history.error()));
        found = find(*history);
    }
    if (!found)
        co_return std::optional<ent::market::UnifiedOrderUpdate>();
    if (!*found)
        co_return std::unexpected(std::move(found->error()));
    co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(**found));
}

std::vector<std::optional<ent::order::ExtraParams>> list_filters(const Market& market,
                                                                 const std::optional<ent::CurrencyPair>& symbol,
                                                                 const std::optional<ent::order::ExtraParams>& params,
                                                                 bool base_coin_enough) {
    // A caller's cursor names a page of one list, which no other settle coin's list shares.
    if (market.settle_coins.empty() || symbol || (base_coin_enough && find(params, "baseCoin") != nullptr) ||
        find(params, "settleCoin") != nullptr || find(params, "cursor") != nullptr)
        return {params};
    std::vector<std::optional<ent::order::ExtraParams>> filters;
    for (const std::string_view coin : market.settle_coins) {
        ent::order::ExtraParams one = params.value_or(ent::order::ExtraParams{});
        one["settleCoin"] = std::string(coin);
        filters.emplace_back(std::move(one));
    }
    return filters;
}

boost::asio::awaitable<Result<OpenOrders>> all_open_orders(const Market& market, std::string_view base_url,
                                                           const RestClient& rest,
                                                           std::optional<ent::CurrencyPair> symbol,
                                                           std::optional<ent::order::ExtraParams> params,
                                                           const SymbolInfoMap& symbols) {
    OpenOrders joined;
    // docs/v5/order/open-order: "For linear, either symbol, baseCoin, settleCoin is required".
    for (auto& filter : list_filters(market, symbol, params, true)) {
        // No conditional around co_await: g++ 12 destroys its temporaries twice.
        Result<OpenOrders> orders;
        if (market.pages_open_orders)
            orders = co_await paged_open_orders(market, base_url, rest, symbol, std::move(filter), symbols);
        else
            orders = co_await open_orders(market, base_url, rest, symbol, std::move(filter), symbols);
        if (!orders)
            co_return std::unexpected(std::move(orders.error()));
        joined.insert(joined.end(), std::make_move_iterator(orders->begin()), std::make_move_iterator(orders->end()));
    }
    co_return joined;
}

boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> kline(
    const Market& market, std::string_view base_url, const RestClient& rest, const SymbolInfoMap& symbols,
    ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
    std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count) {
    std::string description = fmt::format("Hist Kline for '{}'", ent::to_string(pair));
    auto interval_text = ent::market::to_exchange_format(interval, market.exchange);
    if (!interval_text)
        co_return std::unexpected(std::move(interval_text.error()));
    const auto millis = [](vx_core::utils::time::UtcDateTime time) {
        return std::to_string(std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
    };
    kit::Query query{{"category", std::string(market.category)},
                     {"symbol", pair.symbol_by_exchange(market.exchange)},
                     {"interval", std::move(*interval_text)}};
    if (start)
        query["start"] = millis(*start);
    if (end)
        query["end"] = millis(*end);
    if (count)
        query["limit"] = std::to_string(*count);
    auto reply = co_await kit::get_reply<Response<models::GetKlineResult>>(
        rest, request_uri(base_url, path_of(market, "/market/kline"), query),
        labels(market, "kline", std::move(description), "Unable to parse kline: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result, models::KlineContext{symbols, market.exchange, interval});
}

namespace {

boost::asio::awaitable<Result<models::GetPositionResult>> positions_page(const Market& market,
                                                                         std::string_view base_url,
                                                                         const RestClient& rest, kit::Query query) {
    auto reply = co_await kit::get_reply<Response<models::GetPositionResult>>(
        rest, request_uri(base_url, path_of(market, "/position/list"), query),
        labels(market, "get_open_positions", "Get open positions", "Unable to parse positions: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->result);
}

// Every page of one position list (one page when the caller names its cursor).
boost::asio::awaitable<Result<std::vector<models::PositionInfo>>> position_list(const Market& market,
                                                                                std::string_view base_url,
                                                                                const RestClient& rest,
                                                                                kit::Query first) {
    if (first.contains("cursor")) {
        auto page = co_await positions_page(market, base_url, rest, std::move(first));
        if (!page)
            co_return std::unexpected(std::move(page.error()));
        co_return std::move(page->list);
    }
    std::vector<models::PositionInfo> joined;
    auto followed = co_await kit::follow_cursor<Error>(
        kit::CursorPaging{market.log_target, "get_open_positions", kMaxPositionPages},
        [&](std::optional<std::string> cursor) {
            kit::Query next = first;
            if (cursor)
                next["cursor"] = std::move(*cursor);
            return positions_page(market, base_url, rest, std::move(next));
        },
        [&](models::GetPositionResult&& page) {
            const std::size_t count = page.list.size();
            joined.insert(joined.end(), std::make_move_iterator(page.list.begin()),
                          std::make_move_iterator(page.list.end()));
            return kit::PageSeen{std::move(page.next_page_cursor), count};
        });
    if (!followed)
        co_return std::unexpected(std::move(followed.error()));
    co_return joined;
}

} // namespace

boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> open_positions(
    const Market& market, std::string_view base_url, const RestClient& rest,
    const std::optional<ent::CurrencyPair>& symbol, const std::optional<ent::order::ExtraParams>& params,
    const SymbolInfoMap& symbols) {
    std::vector<ent::position::UnifiedPosition> positions;
    // docs/v5/position/position: "For linear, either symbol or settleCoin is required".
    for (const auto& filter : list_filters(market, symbol, params, false)) {
        kit::Query query{{"category", std::string(market.category)}};
        if (symbol)
            query["symbol"] = market.spell(*symbol, params);
        for (const char* key : {"limit", "cursor", "baseCoin", "settleCoin"}) {
            if (const std::string* value = find(filter, key))
                query[key] = *value;
        }
        auto list = co_await position_list(market, base_url, rest, std::move(query));
        if (!list)
            co_return std::unexpected(std::move(list.error()));
        for (const models::PositionInfo& info : *list) {
            auto position = models::into_unified(info, market.exchange, symbols);
            if (!position)
                co_return std::unexpected(std::move(position.error()));
            positions.push_back(std::move(*position));
        }
    }
    co_return positions;
}

boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest,
    std::optional<ent::order::ExtraParams> params, std::optional<std::vector<std::string>> coins) {
    kit::Query query;
    if (coins && !coins->empty()) {
        std::string joined;
        for (const std::string& coin : *coins) {
            if (!joined.empty())
                joined += ',';
            joined += coin;
        }
        query["coin"] = std::move(joined);
    }
    // The market's account unless the caller names another of those Bybit
    // lists (a unified account; a classic one's CONTRACT or SPOT wallet).
    const std::string* account_type = find(params, "account_type");
    const std::string_view type = account_type != nullptr ? std::string_view(*account_type) : market.account_type;
    if (type != "UNIFIED" && type != "CONTRACT" && type != "SPOT")
        co_return std::unexpected(Error("Invalid account type, only UNIFIED, CONTRACT or SPOT are valid!"));
    query["accountType"] = std::string(type);
    auto reply = co_await kit::get_reply<Response<models::GetBalanceResult>>(
        rest, request_uri(base_url, path_of(market, "/account/wallet-balance"), query),
        labels(market, "get_account_balance", "Get wallet balance", "Unable to parse balance: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result, market.exchange);
}

boost::asio::awaitable<Result<OpenOrders>> open_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest, std::optional<ent::CurrencyPair> symbol,
                                                       std::optional<ent::order::ExtraParams> params,
                                                       const SymbolInfoMap& symbols) {
    auto query = open_orders_query(market, symbol, params);
    if (!query)
        co_return std::unexpected(std::move(query.error()));
    auto page = co_await open_orders_page(market, base_url, rest, std::move(*query));
    if (!page)
        co_return std::unexpected(std::move(page.error()));
    co_return models::into_unified(std::make_shared<const models::GetOrderResult>(std::move(*page)), symbols);
}

boost::asio::awaitable<Result<OpenOrders>> paged_open_orders(const Market& market, std::string_view base_url,
                                                             const RestClient& rest,
                                                             std::optional<ent::CurrencyPair> symbol,
                                                             std::optional<ent::order::ExtraParams> params,
                                                             const SymbolInfoMap& symbols) {
    // A page as long as the asked-for page size may have a successor.
    std::uint64_t page_size = 20;
    if (const std::string* limit_text = find(params, "limit")) {
        const auto limit = kit::parse_u64(*limit_text);
        if (!limit)
            co_return std::unexpected(Error(fmt::format("Unable to parse limit value: {}, error: {}",
                                                        kit::quoted(*limit_text), limit.error())));
        page_size = *limit;
    }
    auto collected = std::make_shared<models::GetOrderResult>();
    auto followed = co_await kit::follow_cursor<Error>(
        kit::CursorPaging{market.log_target, "get_open_orders", kMaxOpenOrderPages, page_size},
        [&](std::optional<std::string> cursor) -> boost::asio::awaitable<Result<models::GetOrderResult>> {
            auto query = open_orders_query(market, symbol, params);
            if (!query)
                co_return std::unexpected(std::move(query.error()));
            if (cursor)
                (*query)["cursor"] = std::move(*cursor);
            co_return co_await open_orders_page(market, base_url, rest, std::move(*query));
        },
        [&](models::GetOrderResult&& page) {
            const std::size_t count = page.list.size();
            collected->category = std::move(page.category);
            collected->next_page_cursor = page.next_page_cursor;
            collected->list.insert(collected->list.end(), std::make_move_iterator(page.list.begin()),
                                   std::make_move_iterator(page.list.end()));
            return kit::PageSeen{std::move(page.next_page_cursor), count};
        });
    if (!followed)
        co_return std::unexpected(std::move(followed.error()));
    co_return models::into_unified(std::move(collected), symbols);
}

} // namespace vx_exchanges::bybit::v5
