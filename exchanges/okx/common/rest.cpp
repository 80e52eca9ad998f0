#include "okx/common/rest.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/sane_push.hpp"
#include "kit/text_params.hpp"
#include "kit/venue_code.hpp"
#include "okx/common/ws_models.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::okx::rest {

namespace {

using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::utils::Error;
namespace precision = vx_core::utils::precision;

constexpr std::string_view kBalanceTarget = "vx_exchanges::okx::rest";

using Kind = ent::order::OrderType::Kind;
using ent::order::Direction;
using ent::order::OrderSide;

// OKX's codes for an order it does not hold: "Order does not exist" and
// "Order cancellation failed as the order has been filled, canceled or does
// not exist".
constexpr std::int64_t kOrderDoesNotExist = 51603;
constexpr std::int64_t kCancelledOrUnknown = 51400;
constexpr std::int64_t kNotHeld[] = {kCancelledOrUnknown, kOrderDoesNotExist};

std::optional<double> price_text(const std::string& text) {
    if (text.empty() || text == "-1")
        return std::nullopt;
    auto parsed = kit::parse_f64(text);
    return parsed ? std::optional<double>(*parsed) : std::nullopt;
}

std::uint64_t millis_text(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The stop an algo order stands for: a one-way stop's stop loss triggers
// against its side (a sell going down, a buy going up), its take profit
// with it; a trigger order is read as a stop in its side's direction.
struct AlgoStop {
    ent::order::OrderType type;
    std::optional<double> limit; // the order price; none at the market
    double trigger = 0.0;
};

std::optional<AlgoStop> stop_of(const models::AlgoOrder& order) {
    const bool buy = order.side == OrderSide::Buy;
    std::string trigger_text;
    std::string price;
    Direction direction = buy ? Direction::Up : Direction::Down;
    if (!order.sl_trigger_price.empty()) {
        trigger_text = order.sl_trigger_price;
        price = order.sl_order_price;
    } else if (!order.tp_trigger_price.empty()) {
        trigger_text = order.tp_trigger_price;
        price = order.tp_order_price;
        direction = buy ? Direction::Down : Direction::Up;
    } else {
        trigger_text = order.trigger_price;
        price = order.order_price;
    }
    const auto trigger = kit::parse_f64(trigger_text);
    if (!trigger)
        return std::nullopt;
    const std::optional<double> limit = price_text(price);
    return AlgoStop{limit ? ent::order::OrderType::stop_limit(direction, *trigger)
                          : ent::order::OrderType::stop_market(direction, *trigger),
                    limit, *trigger};
}

// The instrument a state query names: an option's own pair names the whole
// instrument (BTC / USD-240329-50000-C), the other markets' pairs their
// instrument as an order names it.
std::string state_instrument_id(const Market& market, const ent::CurrencyPair& pair) {
    if (market.exchange == ent::Exchange::OkxOption && pair.quote.find('-') != std::string::npos)
        return pair.base + "-" + pair.quote;
    return market.instrument_id(pair, std::nullopt);
}

// An order record read as the order stream reads it, refused when its
// numbers make no sense.
std::expected<ent::market::UnifiedOrderUpdate, Error> as_update(const ws_models::Order& order, const Market& market,
                                                                const SymbolInfoMap& symbols) {
    auto update = market.exchange == ent::Exchange::OkxOption
                      ? ws_models::option_into_unified(order, market.exchange, symbols)
                      : ws_models::into_unified(order, market.exchange, symbols);
    if (!update)
        return update;
    if (auto bad = kit::senseless(*update))
        return std::unexpected(Error(fmt::format("OKX reports order {} with a senseless {}: {}", order.order_id,
                                                 bad->field, bad->reason)));
    return update;
}

kit::OperationLabels labels(const Market& market, vx_core::client::rest::common::Operation operation,
                            vx_core::client::rest::common::Description description, std::string_view parse_prefix) {
    return kit::OperationLabels{operation, std::move(description), market.log_target, parse_prefix};
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The order id under "ordId" or "clOrdId".
void put_order_id(kit::Body& body, const ent::order::OrderId& id) {
    body[id.client_order_id() != nullptr ? "clOrdId" : "ordId"] = boost::json::string(id.to_string());
}

// POSTs the body and gives the first acknowledgement of OKX's reply.
template <typename T>
boost::asio::awaitable<Result<T>> post_first(const RestClient& rest, std::expected<vx_core::client::Uri, Error> uri,
                                             kit::Body body, kit::OperationLabels request_labels, Environment env) {
    const std::string_view prefix = request_labels.parse_prefix;
    auto reply = co_await kit::post_reply<models::Response<T>>(rest, std::move(uri), std::move(body),
                                                               std::move(request_labels),
                                                               headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto first = first_record(*reply, prefix);
    if (!first)
        co_return std::unexpected(std::move(first.error()));
    co_return **first;
}

// The one take profit / stop loss entry attach_tp_sl put in the body.
const boost::json::object* attached_entry(const kit::Body& body) {
    const auto it = body.find("attachAlgoOrds");
    if (it == body.end() || !it->second.is_array() || it->second.as_array().empty())
        return nullptr;
    return it->second.as_array().front().if_object();
}

} // namespace

Result<kit::Body> algo_order_body(const kit::Body& body, const ent::order::OrderRequest& request,
                                  const Market& market) {
    if (!market.algo_orders)
        return std::unexpected(Error(fmt::format("OKX takes no stop orders on {}: its algo orders are for spot, "
                                                 "margin, swaps and futures",
                                                 ent::to_string(market.exchange))));
    const boost::json::object* attached = attached_entry(body);
    if (attached && (attached->contains("slTriggerPx") || attached->contains("tpTriggerPx")))
        return std::unexpected(Error("A stop order carries its own trigger: stopLossPrice and takeProfitPrice do not "
                                     "apply to it"));
    const double trigger = request.order_type.trigger_price();
    if (!(std::isfinite(trigger) && trigger > 0.0))
        return std::unexpected(Error("The trigger price is invalid: " + debug_number(trigger)));
    const bool limit = request.order_type.kind() == Kind::StopLimit;
    if (limit && !(std::isfinite(request.price) && request.price > 0.0))
        return std::unexpected(Error("The stop limit price is invalid: " + debug_number(request.price)));
    kit::Body out;
    for (const char* key : {"instId", "tdMode", "ccy", "side", "posSide", "sz", "tag", "tgtCcy", "reduceOnly"}) {
        if (const auto it = body.find(key); it != body.end())
            out[key] = it->second;
    }
    if (const auto it = body.find("clOrdId"); it != body.end())
        out["algoClOrdId"] = it->second;
    const bool buy = request.side == OrderSide::Buy;
    const bool up = request.order_type.trigger_direction() == Direction::Up;
    const std::string leg = buy == up ? "sl" : "tp";
    out["ordType"] = "conditional";
    out[leg + "TriggerPx"] = boost::json::string(number_text(trigger));
    out[leg + "OrdPx"] = boost::json::string(limit ? number_text(request.price) : std::string("-1"));
    if (attached) {
        if (const boost::json::value* type = attached->if_contains(leg + "TriggerPxType"))
            out[leg + "TriggerPxType"] = *type;
    }
    // A spot stop-market buy is sized in the base coin like every other
    // order here; OKX would read it in the quote coin.
    if (market.inst_type == "SPOT" && buy && !limit && !out.contains("tgtCcy"))
        out["tgtCcy"] = "base_ccy";
    return out;
}

namespace {

// An order's size in contracts as a quantity: spot sizes are the base
// coin's already; an instrument the client has not loaded keeps its count.
double order_quantity(double size, const std::string& instrument_id, const Market& market,
                      const SymbolInfoMap& symbols) {
    if (market.inst_type == "SPOT")
        return size;
    const auto it = symbols.find(instrument_id);
    if (it == symbols.end()) {
        VX_WARN(market.log_target, "OKX lists an order of {}, an instrument not loaded: its size stays in contracts",
                vx_core::utils::debug_text(instrument_id));
        return size;
    }
    return kit::contract_size_of(it->second).quantity(size);
}

} // namespace

OpenOrders algo_orders_into_unified(const std::vector<models::AlgoOrder>& orders, const Market& market,
                                    const SymbolInfoMap& symbols) {
    OpenOrders out;
    for (const models::AlgoOrder& algo : orders) {
        const auto stop = stop_of(algo);
        if (!stop) {
            VX_WARN(market.log_target, "OKX lists algo order {} of type {} without a trigger price; it is left out",
                    algo.algo_id, vx_core::utils::debug_text(algo.order_type));
            continue;
        }
        ent::order::UnifiedOrder<models::GetOrderResult> order;
        order.exchange_order_id = ent::order::ExchangeOrderId(algo.algo_id);
        order.client_order_id = ent::order::ClientOrderId(algo.algo_client_order_id);
        order.symbol = algo.instrument_id;
        order.side = algo.side;
        order.order_type = stop->type;
        order.time_in_force = ent::order::TimeInForce::GTC;
        order.exchange = market.exchange;
        order.price = stop->limit.value_or(stop->trigger);
        order.quantity = order_quantity(algo.size, algo.instrument_id, market, symbols);
        if (market.open_orders_report_reduce_only)
            order.is_reduce_only = algo.reduce_only == "true";
        models::GetOrderResult& orig = order.orig;
        orig.instrument_type = algo.instrument_type;
        orig.instrument_id = algo.instrument_id;
        orig.order_id = algo.algo_id;
        orig.order_link_id = algo.algo_client_order_id;
        orig.price = stop->limit;
        orig.size = algo.size;
        orig.order_type = algo.order_type;
        orig.side = algo.side;
        orig.position_side = algo.position_side;
        orig.state = algo.state;
        orig.reduce_only = algo.reduce_only;
        orig.sl_trigger_price = algo.sl_trigger_price;
        orig.sl_order_price = algo.sl_order_price;
        orig.tp_trigger_price = algo.tp_trigger_price;
        orig.tp_order_price = algo.tp_order_price;
        orig.create_time = algo.create_time;
        orig.update_time = algo.update_time;
        out.push_back(std::move(order));
    }
    return out;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> algo_order_update(const models::AlgoOrder& algo,
                                                                        const Market& market,
                                                                        const SymbolInfoMap& symbols) {
    using ent::order::OrderStatus;
    const auto stop = stop_of(algo);
    if (!stop)
        return std::unexpected(Error(fmt::format("Algo order {} of type {} has no trigger price", algo.algo_id,
                                                 vx_core::utils::debug_text(algo.order_type))));
    OrderStatus status = OrderStatus::Untriggered;
    if (algo.state == "canceled")
        status = OrderStatus::Cancelled;
    else if (algo.state == "order_failed" || algo.state == "partially_failed")
        status = OrderStatus::Rejected;
    else if (algo.state == "effective" || algo.state == "partially_effective")
        status = OrderStatus::Triggered;
    else if (algo.state != "live" && algo.state != "pause")
        return std::unexpected(Error(fmt::format("Algo order {} is in a state OKX does not document: {}", algo.algo_id,
                                                 vx_core::utils::debug_text(algo.state))));
    ws_models::Order order;
    order.order_id = algo.algo_id;
    order.client_order_id = algo.algo_client_order_id;
    order.symbol = algo.instrument_id;
    order.order_type = stop->limit ? "limit" : "market";
    order.side = algo.side;
    order.quantity = algo.size;
    order.price = stop->limit.value_or(stop->trigger);
    order.created_time = millis_text(algo.create_time);
    order.updated_time = algo.update_time.empty() ? order.created_time : millis_text(algo.update_time);
    order.reduce_only = algo.reduce_only == "true";
    order.position_side = algo.position_side;
    order.target_currency = algo.target_currency;
    order.state = status;
    auto update = as_update(order, market, symbols);
    // Once triggered, it trades as the market or limit order it placed.
    if (update && status != OrderStatus::Triggered)
        update->order_type = stop->type;
    return update;
}

std::expected<std::optional<ent::market::UnifiedOrderUpdate>, Error> algo_push_update(const models::AlgoOrder& algo,
                                                                                       const Market& market,
                                                                                       const SymbolInfoMap& symbols) {
    using ent::order::OrderStatus;
    auto update = algo_order_update(algo, market, symbols);
    if (!update)
        return std::unexpected(std::move(update.error()));
    // "live" and "pause" are told: the stream's word that OKX holds the
    // stop, which outranks an algo order query that may not know it yet
    // (the answer's own word of it is not told twice). So are the ends
    // without a fill: nothing else tells them, no order having been placed.
    // "effective" and "partially_effective" are not: the order the trigger
    // placed carries the stop's ids on the "orders" channel and tells every
    // step and fill of it, and a Triggered from this other connection could
    // come before or after those.
    const std::string shown = algo.algo_client_order_id.empty() ? algo.algo_id : algo.algo_client_order_id;
    if (update->status == OrderStatus::Rejected) {
        VX_WARN(market.log_target,
                "OKX could not place the order of stop {} (algo order {}) when it triggered: state {}, failCode {}",
                vx_core::utils::debug_text(shown), algo.algo_id, algo.state,
                algo.fail_code.empty() ? std::string("(none)") : algo.fail_code);
        return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
    }
    if (update->status == OrderStatus::Untriggered)
        return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
    if (update->status == OrderStatus::Cancelled) {
        VX_INFO(market.log_target, "OKX cancelled stop {} (algo order {})", vx_core::utils::debug_text(shown),
                algo.algo_id);
        return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
    }
    return std::optional<ent::market::UnifiedOrderUpdate>();
}

std::string pair_instrument_id(const ent::CurrencyPair& pair, const Params& /*params*/) {
    return pair.base + "-" + pair.quote;
}

Result<Start> start_client(const Market& market, const RestConfig& config, RequestLimits limits) {
    // Refused before anything is asked: OKX has no test environment.
    if (auto served = env_to_header_value(config.environment); !served)
        return std::unexpected(std::move(served.error()));
    std::string client_id = config.client_name ? *config.client_name : to_string(market.api);
    headers_builder::HeadersBuilderOkx signer(market.api, config.api_key, config.api_secret, config.api_passphrase);
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerOkx>(
                        client_id, market.exchange, false, error::ErrorHandlerOkx{}),
                    std::move(signer), limits);
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        return std::unexpected(host.error());
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, "symbol_info");
    if (!key)
        return std::unexpected(std::move(key.error()));
    return Start{std::move(client_id), std::move(rest), std::string(*host), std::move(*key)};
}

namespace {

bool positive(double value) { return std::isfinite(value) && value > 0; }

// Whether an instrument carries every number its conversion and orders
// need: OKX lists a new instrument with them blank until shortly before it
// trades.
bool listed_in_full(const models::SymbolInfoResult& record, SizeRule rule) {
    if (!positive(record.tick_size) || !positive(record.lot_size) || !std::isfinite(record.min_size) ||
        !std::isfinite(record.max_limit_size))
        return false;
    if (rule == SizeRule::Spot)
        return true;
    const kit::ContractSize size = contract_size(record, rule);
    return record.max_market_size && std::isfinite(*record.max_market_size) && positive(size.value);
}

} // namespace

kit::ContractSize contract_size(const models::SymbolInfoResult& record, SizeRule rule) {
    if (rule == SizeRule::Spot)
        return kit::ContractSize{1.0, record.lot_size};
    const double value = record.contract_value.value_or(std::numeric_limits<double>::quiet_NaN());
    if (rule == SizeRule::Inverse)
        return kit::ContractSize{value, record.lot_size};
    return kit::ContractSize{kit::decimal_product(value, record.contract_multiplier.value_or(1.0)), record.lot_size};
}

Result<SymbolInfoMap> into_unified(const models::Response<models::SymbolInfoResult>& list, ent::Exchange exchange,
                                   SizeRule rule) {
    SymbolInfoMap out;
    for (const models::SymbolInfoResult& record : list.result) {
        if (!listed_in_full(record, rule)) {
            VX_WARN(kBalanceTarget,
                    "OKX lists instrument {} (state {}) without its tick, lot, sizes or contract value yet; it is "
                    "left out until it has them",
                    vx_core::utils::debug_text(record.instrument_id), vx_core::utils::debug_text(record.state));
            continue;
        }
        ent::market::UnifiedSymbolInfo info;
        info.exchange = exchange;
        info.tick_size = record.tick_size;
        info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(record.tick_size));
        info.min_amount = 1.0;
        if (rule == SizeRule::Spot) {
            info.symbol = ent::CurrencyPair(record.base_currency, record.quote_currency);
            info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(record.lot_size));
            // "maxMktSz" of a spot pair is in the quote coin.
            info.max_qty = record.max_limit_size;
            info.min_qty = record.min_size;
            info.max_amount = info.max_qty;
            info.quanto_multiplier = record.contract_multiplier;
        } else {
            const kit::ContractSize size = contract_size(record, rule);
            const double value = size.value;
            info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(size.step()));
            info.max_amount = *record.max_market_size;
            info.quanto_multiplier = value;
            if (rule == SizeRule::Linear) {
                info.symbol = ent::CurrencyPair(record.contract_value_currency, record.settle_currency);
                info.max_qty = size.quantity(*record.max_market_size);
                info.min_qty = size.quantity(record.min_size);
            } else {
                info.symbol = ent::CurrencyPair(record.settle_currency, record.contract_value_currency);
                info.max_qty = *record.max_market_size / value;
                info.min_qty = record.min_size / value;
            }
        }
        out.insert_or_assign(record.instrument_id, std::move(info));
    }
    return out;
}

std::string number_text(double value) { return vx_core::utils::display_float(value); }

std::string debug_number(double value) { return vx_core::utils::debug_float(value); }

Result<void> attach_tp_sl(kit::Body& body, const ent::order::ExtraParams& params, std::optional<TpSlCheck> check) {
    boost::json::object entry;
    for (const auto& [key, value] : params) {
        const bool stop_loss = key == "stopLossPrice";
        if (stop_loss || key == "takeProfitPrice") {
            if (check && check->price == 1.0)
                continue;
            if (check && check->price != -1.0) {
                const auto parsed = kit::parse_f64(value);
                const double level = parsed ? *parsed : 1.0;
                const double price = check->price;
                const bool buy = check->side == ent::order::OrderSide::Buy;
                const bool valid = stop_loss ? (buy ? level < price : level > price)
                                             : (buy ? level >= price : level <= price);
                if (!valid)
                    return std::unexpected(Error(fmt::format("The {} price is invalid: {}", stop_loss ? "sl" : "tp",
                                                             vx_core::utils::debug_text(value))));
            }
            // Triggered, it places a limit order at the trigger (an order
            // price of "-1" would be at the market).
            const std::string leg = stop_loss ? "sl" : "tp";
            entry[leg + "TriggerPx"] = boost::json::string(value);
            entry[leg + "OrdPx"] = boost::json::string(value);
        } else if (key == "stopLossTriggerType") {
            entry["slTriggerPxType"] = boost::json::string(value);
        } else if (key == "takeProfitTriggerType") {
            entry["tpTriggerPxType"] = boost::json::string(value);
        }
    }
    if (!entry.empty())
        body["attachAlgoOrds"] = boost::json::array{std::move(entry)};
    return {};
}

Result<void> apply_derivative_extras(kit::Body& body, const ent::order::OrderRequest& request,
                                     std::initializer_list<std::pair<std::string_view, std::string_view>> keys) {
    if (!request.extra_params)
        return {};
    if (auto attached = attach_tp_sl(body, *request.extra_params, TpSlCheck{request.side, request.price}); !attached)
        return attached;
    for (const auto& [key, value] : *request.extra_params) {
        for (const auto& [extra, body_key] : keys) {
            if (key == extra)
                body[std::string(body_key)] = boost::json::string(value);
        }
    }
    return {};
}

std::string order_type_text(const ent::order::OrderRequest& request, ent::Exchange exchange) {
    using Kind = ent::order::OrderType::Kind;
    using ent::order::TimeInForce;
    const Kind kind = request.order_type.kind();
    if (request.post_only || kind == Kind::LimitMaker ||
        (kind == Kind::Limit && request.time_in_force == TimeInForce::PostOnly))
        return "post_only";
    if (kind == Kind::Limit && request.time_in_force == TimeInForce::IOC)
        return "ioc";
    if (kind == Kind::Limit && request.time_in_force == TimeInForce::FOK)
        return "fok";
    return ent::order::to_exchange_format(request.order_type, exchange);
}

bool sends_price(const ent::order::OrderRequest& request) {
    using Kind = ent::order::OrderType::Kind;
    return request.order_type.kind() == Kind::Limit || request.order_type.kind() == Kind::LimitMaker;
}

Result<void> check_page_limit(const std::string& value) {
    const auto limit = kit::parse_u8(value);
    if (!limit)
        return std::unexpected(
            Error(fmt::format("Unable to parse limit value: {}, error: {}", kit::quoted(value), limit.error())));
    if (*limit == 0 || *limit > 100)
        return std::unexpected(Error("Invalid limit request params input, must within 1 to 100!"));
    return {};
}

ent::order::UnifiedOrder<models::CreateOrderResult> placed_order(const models::CreateOrderResult& record,
                                                                 const ent::order::OrderRequest& request,
                                                                 ent::Exchange exchange, std::string symbol,
                                                                 std::optional<bool> is_reduce_only) {
    ent::order::UnifiedOrder<models::CreateOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.symbol = std::move(symbol);
    order.time_in_force = request.time_in_force;
    order.side = request.side;
    order.order_type = request.order_type;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = is_reduce_only;
    order.orig = record;
    return order;
}

ent::order::UnifiedOrder<models::CancelOrderResult> cancelled_order(const models::CancelOrderResult& record,
                                                                    ent::Exchange exchange) {
    ent::order::UnifiedOrder<models::CancelOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.exchange = exchange;
    order.orig = record;
    return order;
}

ent::order::UnifiedOrder<models::ReplaceOrderResult> amended_order(const models::ReplaceOrderResult& record,
                                                                   const ent::order::ReplaceOrderRequest& request,
                                                                   ent::Exchange exchange, std::string symbol) {
    ent::order::UnifiedOrder<models::ReplaceOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
    order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
    order.symbol = std::move(symbol);
    order.side = request.side;
    order.exchange = exchange;
    order.price = request.price;
    order.quantity = request.quantity;
    order.is_reduce_only = request.reduce_only;
    order.orig = record;
    return order;
}

Result<OpenOrders> open_orders_into_unified(std::vector<models::GetOrderResult> orders, const Market& market,
                                            const SymbolInfoMap& symbols) {
    using ent::order::OrderType;
    using ent::order::TimeInForce;
    OpenOrders out;
    out.reserve(orders.size());
    for (models::GetOrderResult& record : orders) {
        ent::order::UnifiedOrder<models::GetOrderResult> order;
        const std::string kind = lower(record.order_type);
        order.order_type = kind == "market"      ? OrderType::market()
                           : kind == "post_only" ? OrderType::limit_maker()
                                                 : OrderType::limit();
        order.time_in_force = kind == "fok"         ? TimeInForce::FOK
                              : kind == "ioc"       ? TimeInForce::IOC
                              : kind == "post_only" ? TimeInForce::PostOnly
                                                    : TimeInForce::GTC;
        if (market.open_orders_report_reduce_only) {
            if (record.reduce_only != "true" && record.reduce_only != "false")
                return std::unexpected(kit::from_exchange_error(ExchangeError::parsing(
                    "Unable to parse order: reduceOnly is neither true nor false: " +
                    vx_core::utils::debug_text(record.reduce_only))));
            order.is_reduce_only = record.reduce_only == "true";
        }
        order.exchange_order_id = ent::order::ExchangeOrderId(record.order_id);
        order.client_order_id = ent::order::ClientOrderId(record.order_link_id);
        order.symbol = record.instrument_id;
        order.side = record.side;
        order.exchange = market.exchange;
        order.price = record.price;
        order.quantity = order_quantity(record.size, record.instrument_id, market, symbols);
        order.orig = std::move(record);
        out.push_back(std::move(order));
    }
    return out;
}

std::vector<ent::balance::UnifiedBalance> balances_into_unified(const std::vector<models::GetBalanceResult>& accounts,
                                                                ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    for (const models::GetBalanceResult& account : accounts) {
        for (const models::BalanceDetailsResult& entry : account.details) {
            ent::balance::UnifiedBalance balance;
            balance.exchange = exchange;
            balance.coin = entry.currency;
            // A blank figure is absent, never zero: the cash balance else the
            // equity; the available balance else the available equity.
            const auto equity = vx_core::utils::deserializer::parse_float_text(entry.equity);
            const auto available_equity =
                vx_core::utils::deserializer::parse_float_text(entry.available_equity);
            const std::optional<double> wallet = entry.cash_balance ? entry.cash_balance : equity;
            const std::optional<double> available =
                entry.available_balance ? entry.available_balance : available_equity ? available_equity : wallet;
            if (!wallet || !available) {
                VX_WARN(kBalanceTarget, "OKX lists {} without a balance; it is left out", entry.currency);
                continue;
            }
            balance.wallet_balance = *wallet;
            balance.available_balance = *available;
            out.push_back(std::move(balance));
        }
    }
    return out;
}

std::string client_debug_string(const RestClient& rest, std::string_view base_url, std::string_view client_id,
                                Environment env, std::size_t symbols, std::size_t unified_symbols) {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, env: {}, symbol_info: {{..{} "
                       "symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest), vx_core::utils::debug_text(base_url),
                       vx_core::utils::debug_text(client_id), vx_core::domain::exchanges::entities::debug_string(env),
                       symbols, unified_symbols);
}

vx_core::utils::Error positions_refusal(const Market& market) {
    if (market.positions_refused_by_market_name)
        return Error(fmt::format("{} API does not support get open positions yet!",
                                 vx_core::domain::exchanges::entities::to_string(market.exchange)));
    return Error("Rest API does not support get open positions!");
}

// POST /api/v5/trade/order; a stop as a one-way stop order, POST
// /api/v5/trade/order-algo
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-post-place-algo-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> send_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env, kit::Body body,
    const ent::order::OrderRequest& request, std::string symbol, std::optional<bool> is_reduce_only) {
    if (request.order_type.is_stop()) {
        auto algo = algo_order_body(body, request, market);
        if (!algo)
            co_return std::unexpected(std::move(algo.error()));
        auto placed = co_await post_first<models::AlgoOrderResult>(
            rest, kit::request_uri(base_url, kAlgoOrderPath), std::move(*algo),
            labels(market, "place_order", kit::place_order_description(request),
                   "Unable to parse order: "),
            env);
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
        models::CreateOrderResult record;
        record.order_id = placed->algo_id;
        record.order_link_id = placed->algo_client_order_id.empty() && request.client_order_id
                                   ? request.client_order_id->value
                                   : placed->algo_client_order_id;
        record.s_code = placed->s_code;
        record.s_msg = placed->s_msg;
        co_return placed_order(record, request, market.exchange, std::move(symbol), is_reduce_only);
    }
    auto record = co_await post_first<models::CreateOrderResult>(
        rest, kit::request_uri(base_url, kOrderPath), std::move(body),
        labels(market, "place_order", kit::place_order_description(request), "Unable to parse order: "),
        env);
    if (!record)
        co_return std::unexpected(std::move(record.error()));
    co_return placed_order(*record, request, market.exchange, std::move(symbol), is_reduce_only);
}

// POST /api/v5/trade/amend-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> amend_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    const ent::order::ReplaceOrderRequest& request, std::string instrument_id, double contracts) {
    kit::Body body{{"instId", boost::json::string(instrument_id)},
                   {"newSz", boost::json::string(number_text(contracts))},
                   {"newPx", boost::json::string(number_text(request.price))}};
    put_order_id(body, request.order_id);
    auto record = co_await post_first<models::ReplaceOrderResult>(
        rest, kit::request_uri(base_url, kAmendPath), std::move(body),
        labels(market, "replace_order", "Replace order for " + ent::order::debug_string(request),
               "Unable to parse order: "),
        env);
    if (!record)
        co_return std::unexpected(std::move(record.error()));
    std::string symbol = market.exchange == ent::Exchange::OkxOption ? std::move(instrument_id)
                                                                    : request.currency_pair.symbol(U'/');
    co_return amended_order(*record, request, market.exchange, std::move(symbol));
}

namespace {

// POST /api/v5/trade/cancel-algos with one order (the body is a list).
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-post-cancel-algo-order
boost::asio::awaitable<Result<models::AlgoOrderResult>> cancel_algo(const Market& market, std::string_view base_url,
                                                                    const RestClient& rest, Environment env,
                                                                    std::string instrument_id,
                                                                    const ent::order::OrderId& id) {
    kit::Body one{{"instId", boost::json::string(instrument_id)}};
    one[id.client_order_id() != nullptr ? "algoClOrdId" : "algoId"] = boost::json::string(id.to_string());
    std::vector<kit::Body> orders{std::move(one)};
    auto uri = kit::request_uri(base_url, kCancelAlgosPath);
    if (!uri)
        co_return std::unexpected(std::move(uri.error()));
    const kit::OperationLabels request_labels = labels(market, "cancel_order", "Cancel order", "Unable to parse cancel order: ");
    auto reply = co_await rest.post(std::move(*uri), request_labels.operation, request_labels.description,
                                    std::optional<std::vector<kit::Body>>(std::move(orders)),
                                    headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(kit::from_exchange_error(std::move(reply.error())));
    kit::log_raw_response(request_labels.log_target, request_labels.operation, *reply);
    auto read = kit::read_reply<models::Response<models::AlgoOrderResult>>(*reply, request_labels.parse_prefix);
    if (!read)
        co_return std::unexpected(std::move(read.error()));
    auto first = first_record(*read, request_labels.parse_prefix);
    if (!first)
        co_return std::unexpected(std::move(first.error()));
    co_return **first;
}

} // namespace

// POST /api/v5/trade/cancel-order; a stop, which OKX holds as an algo
// order, goes to POST /api/v5/trade/cancel-algos at once. Any other order
// OKX does not hold (51400, 51603: a refusal then logged at debug level) is
// tried there too, where the market has algo orders.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> cancel_order(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    ent::order::CancelOrderRequest request) {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Currency pair is required"));
    const std::string instrument_id = market.instrument_id(*request.currency_pair, request.extra_params);
    const auto algo_cancelled = [&](const models::AlgoOrderResult& algo) {
        models::CancelOrderResult cancelled;
        cancelled.order_id = algo.algo_id;
        cancelled.order_link_id = request.order_id.client_order_id() != nullptr ? request.order_id.to_string()
                                                                                : algo.algo_client_order_id;
        cancelled.code = algo.s_code;
        cancelled.msg = algo.s_msg;
        return cancelled_order(cancelled, market.exchange);
    };
    if (market.algo_orders && request.stop_order) {
        auto algo = co_await cancel_algo(market, base_url, rest, env, instrument_id, request.order_id);
        if (!algo)
            co_return std::unexpected(std::move(algo.error()));
        co_return algo_cancelled(*algo);
    }
    kit::Body body{{"instId", boost::json::string(instrument_id)}};
    put_order_id(body, request.order_id);
    auto order_labels = labels(market, "cancel_order", "Cancel order", "Unable to parse cancel order: ");
    if (market.algo_orders)
        order_labels.operation = order_labels.operation.expecting(kNotHeld);
    auto record = co_await post_first<models::CancelOrderResult>(rest, kit::request_uri(base_url, kCancelPath),
                                                                 std::move(body), std::move(order_labels), env);
    if (record)
        co_return cancelled_order(*record, market.exchange);
    if (!market.algo_orders || !kit::code_among(record.error(), kNotHeld))
        co_return std::unexpected(std::move(record.error()));
    // Not an order OKX holds: perhaps an untriggered stop, an algo order.
    auto algo = co_await cancel_algo(market, base_url, rest, env, instrument_id, request.order_id);
    if (!algo)
        co_return std::unexpected(std::move(record.error()));
    co_return algo_cancelled(*algo);
}

namespace {

// The queries of a list under the market's instrument type: a market whose
// orders OKX types two ways (spot: "MARGIN" when traded cross) asks one
// instrument's by its id alone, every instrument's under each type.
std::vector<kit::Query> typed_queries(const Market& market, kit::Query query,
                                      const std::optional<std::string>& instrument) {
    if (market.margin_inst_type.empty())
        return {std::move(query)};
    if (instrument) {
        query.erase("instType");
        return {std::move(query)};
    }
    kit::Query margin = query;
    margin["instType"] = std::string(market.margin_inst_type);
    return {std::move(query), std::move(margin)};
}

// The records of every query's answer, in order.
template <typename T>
boost::asio::awaitable<Result<std::vector<T>>> listed(const Market& market, std::string_view base_url,
                                                      const RestClient& rest, Environment env, std::string_view path,
                                                      std::vector<kit::Query> queries) {
    std::vector<T> records;
    for (const kit::Query& query : queries) {
        auto reply = co_await kit::get_reply<models::Response<T>>(
            rest, kit::request_uri(base_url, path, query),
            labels(market, "get_open_orders", "Get all order", "Unable to parse order: "),
            headers_builder::signing_params(env));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        std::move(reply->result.begin(), reply->result.end(), std::back_inserter(records));
    }
    co_return records;
}

} // namespace

// GET /api/v5/trade/orders-pending
boost::asio::awaitable<Result<OpenOrders>> open_orders(const Market& market, std::string_view base_url,
                                                       const RestClient& rest, Environment env,
                                                       const SymbolInfoMap& symbols,
                                                       std::optional<ent::CurrencyPair> symbol, Params params) {
    kit::Query query{{"instType", std::string(market.inst_type)}};
    if (symbol)
        query["instId"] = market.instrument_id(*symbol, params);
    if (params) {
        for (const auto& [key, value] : *params) {
            if (key == "limit") {
                if (auto checked = check_page_limit(value); !checked)
                    co_return std::unexpected(std::move(checked.error()));
                query[key] = value;
            } else if (key == "uly" || key == "instFamily" || key == "ordType" || key == "state" || key == "after" ||
                       key == "before") {
                query[key] = value;
            }
        }
    }
    const bool filtered = params && (params->contains("ordType") || params->contains("state"));
    std::optional<std::string> instrument;
    if (const auto it = query.find("instId"); it != query.end())
        instrument = it->second;
    auto records = co_await listed<models::GetOrderResult>(market, base_url, rest, env, kPendingPath,
                                                           typed_queries(market, std::move(query), instrument));
    if (!records)
        co_return std::unexpected(std::move(records.error()));
    keep_own(*records, market);
    auto orders = open_orders_into_unified(std::move(*records), market, symbols);
    if (!orders || !market.algo_orders || filtered)
        co_return orders;
    // Untriggered stops are OKX's algo orders, listed apart; one
    // instrument's are asked by its id alone.
    // https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-get-algo-order-list
    kit::Query algo_query{{"ordType", "conditional"}};
    if (instrument)
        algo_query["instId"] = *instrument;
    else
        algo_query["instType"] = std::string(market.inst_type);
    auto algos = co_await listed<models::AlgoOrder>(market, base_url, rest, env, kAlgoPendingPath,
                                                    typed_queries(market, std::move(algo_query), instrument));
    if (!algos)
        co_return std::unexpected(std::move(algos.error()));
    keep_own(*algos, market);
    for (auto& order : algo_orders_into_unified(*algos, market, symbols))
        orders->push_back(std::move(order));
    co_return orders;
}

namespace {

// The one record a GET of `path` answers: the order details (GET
// /api/v5/trade/order) or the algo order details (GET
// /api/v5/trade/order-algo); none for an order OKX does not know.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-get-order-details
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-get-algo-order-details
template <typename T>
boost::asio::awaitable<Result<std::optional<T>>> known_order(const Market& market, std::string_view base_url,
                                                             const RestClient& rest, Environment env,
                                                             std::string_view path, kit::Query query) {
    auto reply = co_await kit::get_reply<models::Response<T>>(
        rest, kit::request_uri(base_url, path, query),
        labels(market, "get_order", "Get order", "Unable to parse order: "), headers_builder::signing_params(env));
    if (!reply) {
        if (kit::venue_code(reply.error()) == kOrderDoesNotExist)
            co_return std::optional<T>();
        co_return std::unexpected(std::move(reply.error()));
    }
    if (reply->result.empty())
        co_return std::optional<T>();
    co_return std::optional<T>(std::move(reply->result.front()));
}

} // namespace

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> order_state(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    const SymbolInfoMap& symbols, ent::CurrencyPair symbol, ent::order::OrderId order_id) {
    using Answer = std::optional<ent::market::UnifiedOrderUpdate>;
    const std::string instrument_id = state_instrument_id(market, symbol);
    const bool by_client = order_id.client_order_id() != nullptr;
    // Named first: g++ 12 mishandles temporaries made inside a co_await.
    kit::Query by_id{{"instId", instrument_id}, {by_client ? "clOrdId" : "ordId", order_id.to_string()}};
    auto details = co_await known_order<ws_models::Order>(market, base_url, rest, env, kOrderPath, std::move(by_id));
    if (!details)
        co_return std::unexpected(std::move(details.error()));
    if (*details) {
        auto update = as_update(**details, market, symbols);
        if (!update)
            co_return std::unexpected(std::move(update.error()));
        co_return Answer(std::move(*update));
    }
    if (!market.algo_orders)
        co_return Answer();
    kit::Query by_algo_id{{by_client ? "algoClOrdId" : "algoId", order_id.to_string()}};
    auto algo = co_await known_order<models::AlgoOrder>(market, base_url, rest, env, kAlgoOrderPath,
                                                       std::move(by_algo_id));
    if (!algo)
        co_return std::unexpected(std::move(algo.error()));
    if (!*algo)
        co_return Answer();
    // Triggered: the order it placed tells how far it came.
    const bool triggered = (*algo)->state == "effective" || (*algo)->state == "partially_effective";
    if (triggered && !(*algo)->order_ids.empty()) {
        kit::Query placed_id{{"instId", (*algo)->instrument_id}, {"ordId", (*algo)->order_ids.front()}};
        auto placed =
            co_await known_order<ws_models::Order>(market, base_url, rest, env, kOrderPath, std::move(placed_id));
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
        if (*placed) {
            ws_models::Order& order = **placed;
            // Told under the stop's own ids, as the trader holds it.
            if (order.client_order_id.empty() && order.algo_client_order_id.empty())
                order.algo_client_order_id = (*algo)->algo_client_order_id;
            auto update = as_update(order, market, symbols);
            if (!update)
                co_return std::unexpected(std::move(update.error()));
            co_return Answer(std::move(*update));
        }
    }
    auto update = algo_order_update(**algo, market, symbols);
    if (!update)
        co_return std::unexpected(std::move(update.error()));
    co_return Answer(std::move(*update));
}

std::optional<std::string_view> spot_trade_mode_of(std::string_view account_level) {
    if (account_level == "1" || account_level == "2")
        return "cash";
    if (account_level == "3" || account_level == "4")
        return "cross";
    return std::nullopt;
}

// GET /api/v5/account/config
boost::asio::awaitable<Result<std::string>> spot_trade_mode(const Market& market, std::string_view base_url,
                                                           const RestClient& rest, Environment env) {
    constexpr std::string_view kWhy = "OKX did not tell the account's mode, which a spot order's tdMode follows";
    auto reply = co_await kit::get_reply<models::Response<models::AccountConfig>>(
        rest, kit::request_uri(base_url, kAccountConfigPath),
        labels(market, "get_account_config", "Get account configuration", "Unable to parse account configuration: "),
        headers_builder::signing_params(env));
    if (!reply) {
        // The venue's words stay in the text; its typed error stays under it.
        std::string text = fmt::format("{}: {}", kWhy, reply.error().message());
        co_return std::unexpected(std::move(reply.error()).context(std::move(text)));
    }
    if (reply->result.empty())
        co_return std::unexpected(Error(std::string(kWhy) + ": the reply lists no configuration"));
    const std::string& level = reply->result.front().account_level;
    const auto mode = spot_trade_mode_of(level);
    if (!mode)
        co_return std::unexpected(Error(fmt::format("OKX reports an account mode it does not document: acctLv {}",
                                                    vx_core::utils::debug_text(level))));
    co_return std::string(*mode);
}

// GET /api/v5/account/balance
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> account_balance(
    const Market& market, std::string_view base_url, const RestClient& rest, Environment env,
    std::optional<std::vector<std::string>> coins) {
    std::optional<kit::Query> query;
    if (coins) {
        std::string joined;
        for (const std::string& coin : *coins) {
            if (!joined.empty())
                joined += ',';
            joined += coin;
        }
        query = kit::Query{{"ccy", std::move(joined)}};
    }
    auto reply = co_await kit::get_reply<models::Response<models::GetBalanceResult>>(
        rest, kit::request_uri(base_url, kBalancePath, query),
        labels(market, "get_account_balance", "Get Balance", "Unable to parse balance: "),
        headers_builder::signing_params(env));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return balances_into_unified(reply->result, market.exchange);
}

} // namespace vx_exchanges::okx::rest
