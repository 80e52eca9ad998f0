#include "gateio/common/futures_rest.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "gateio/common/ws/models.hpp"
#include "kit/convert_each.hpp"
#include "kit/cursor_pages.hpp"
#include "kit/refusals.hpp"
#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;

// How many contracts a page of the list asks for.
constexpr std::size_t kContractsPage = 100;

// GET /futures/{settle}/contracts, public, page after page ("limit",
// "offset") until a short page.
// https://www.gate.io/docs/developers/apiv4/en/#list-all-futures-contracts
boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> fetch_contracts(const FuturesMarket& market,
                                                                                   const std::string& host,
                                                                                   const RestClient& rest) {
    const std::string path = fmt::format("/api/v4/futures/{}/contracts", market.settle);
    std::vector<gateio::models::ContractRecord> all;
    auto fetch = [&](std::size_t offset) -> boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> {
        // Named first: g++ 12 destroys braced temporaries of a co_await twice.
        kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", market.log_target,
                                    "Unable to parse symbol_info: "};
        kit::Query query{{"limit", std::to_string(kContractsPage)}, {"offset", std::to_string(offset)}};
        auto reply = co_await kit::get_reply<std::vector<gateio::models::ContractRecord>>(
            rest, build_uri(host, path, query), labels);
        co_return reply;
    };
    auto take = [&](std::vector<gateio::models::ContractRecord>&& page) {
        const std::size_t records = page.size();
        all.insert(all.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        return records;
    };
    kit::CursorPaging paging{market.log_target, "get_symbol_info", 100, kContractsPage};
    auto followed = co_await kit::follow_offset<vx_core::utils::Error>(paging, fetch, take);
    if (!followed)
        co_return std::unexpected(std::move(followed.error()));
    co_return all;
}

} // namespace

FuturesState::FuturesState(const FuturesMarket& market, Parts parts)
    : market_(&market),
      rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      cross_margin_base_url_(std::move(parts.cross_margin_base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

boost::asio::awaitable<Result<FuturesState::Parts>> FuturesState::build_parts(const FuturesMarket& market,
                                                                              RestConfig config,
                                                                              RequestLimits limits) {
    // Only the USDT-settled futures know decimal sizes.
    auto connection = connect(market.api, market.exchange, error::ErrorHandlerGateIo{true}, config, limits,
                              market.settlement == gateio::models::Settlement::Quanto);
    if (!connection)
        co_return std::unexpected(std::move(connection.error()));
    const RestClient& rest = connection->rest_client;
    const std::string& base = connection->base_url;
    auto list = co_await kit::cached_symbol_list<std::vector<gateio::models::ContractRecord>>(
        std::move(config.cache), connection->cache_key, [&] { return fetch_contracts(market, base, rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    SymbolInfoMap unified;
    unified.reserve(list->size());
    for (const gateio::models::ContractRecord& contract : *list) {
        auto info = gateio::models::into_unified(contract, market.exchange, market.settlement);
        if (!info)
            co_return std::unexpected(Error("Failed to convert into UnifiedSymbolInfo"));
        std::string symbol = info->symbol.symbol('_');
        unified.insert_or_assign(std::move(symbol), std::move(*info));
    }
    auto symbol_info =
        kit::index_records(std::move(*list), [](const gateio::models::ContractRecord& contract) { return contract.name; });
    co_return Parts{std::move(connection->rest_client), std::move(connection->base_url),
                    std::move(connection->cross_margin_base_url), std::move(connection->client_id),
                    std::move(symbol_info), std::move(unified)};
}

std::string FuturesState::state_debug_string() const {
    return client_debug_string(rest_client_, base_url_, cross_margin_base_url_, client_id_, symbol_info_.size(),
                               unified_symbol_info_.size());
}

boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> FuturesState::get_native_symbol_info(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    return fetch_contracts(*market_, base_url_, rest_client_);
}

// GET /futures/{settle}/contracts/{contract}
// https://www.gate.io/docs/developers/apiv4/en/#get-a-single-contract
boost::asio::awaitable<Result<gateio::models::ContractRecord>> FuturesState::get_fundingrate_info(
    ent::CurrencyPair pair) const {
    const std::string path =
        fmt::format("/api/v4/futures/{}/contracts", market_->settle) + path_segment(pair.base + "_" + pair.quote);
    kit::OperationLabels labels{"get_fundingrate_info", "Get Exchange Info", market_->log_target,
                                "Unable to parse order: "};
    auto contract = co_await kit::get_reply<gateio::models::ContractRecord>(rest_client_, build_uri(base_url_, path),
                                                                           labels);
    co_return contract;
}

boost::asio::awaitable<std::expected<fr_model::FundingRate, vx_core::domain::exchanges::common::ExchangeError>>
FuturesState::funding_rate(ent::CurrencyPair pair) const {
    using vx_core::domain::exchanges::common::ExchangeError;
    auto contract = co_await get_fundingrate_info(pair);
    if (!contract)
        co_return std::unexpected(ExchangeError::from(contract.error()));
    constexpr std::uint64_t kMaxSeconds = static_cast<std::uint64_t>(INT64_MAX / 1000);
    const auto next = contract->funding_next_apply > kMaxSeconds
                          ? std::nullopt
                          : vx_core::utils::time::get_datetime_from_millis(
                                static_cast<std::int64_t>(contract->funding_next_apply) * 1000);
    if (!next)
        co_return std::unexpected(ExchangeError::from(Error(fmt::format(
            "Contract {} has a next funding time out of range: {}", contract->name, contract->funding_next_apply))));
    fr_model::FundingRate rate;
    rate.symbol = std::move(pair);
    rate.funding_rate = contract->funding_rate;
    rate.next_funding_time = *next;
    rate.mark_price = contract->mark_price;
    rate.index_price = contract->index_price;
    rate.exchange = market_->exchange;
    co_return rate;
}

boost::asio::awaitable<Result<SymbolInfoMap>> FuturesState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol, U'_');
}

} // namespace vx_exchanges::gateio::rest

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

std::string contract_name(const ent::CurrencyPair& pair) { return pair.base + "_" + pair.quote; }

// A listed order as the "futures.orders" stream pushes it.
gateio::ws::models::FuturesOrder pushed(const gateio::models::FuturesOrder& record) {
    gateio::ws::models::FuturesOrder order;
    order.contract = record.contract;
    order.create_time_ms = millis_of(record.create_time);
    order.finish_time_ms = millis_of(record.finish_time.value_or(record.create_time));
    order.fill_price = decimal_text(record.fill_price);
    order.finish_as = pushed_finish(record.status, record.size, record.left, record.finish_as);
    order.status = record.status;
    order.id = record.id;
    order.is_reduce_only = record.is_reduce_only;
    order.left = record.left;
    order.price = record.price;
    order.size = record.size;
    order.text = record.text;
    order.time_in_force = record.tif;
    return order;
}

// How the stream's conversions name a market's settlement.
gateio::ws::models::Settlement ws_settlement(const FuturesMarket& market) {
    return market.settlement == gateio::models::Settlement::Quanto ? gateio::ws::models::Settlement::Usdt
                                                                    : gateio::ws::models::Settlement::Btc;
}

// A size as the body carries it: decimal text (USDT-settled) or a whole number.
double contracts_in(const boost::json::value& size) {
    return size.is_string() ? decimal_text(size.as_string()) : static_cast<double>(size.as_int64());
}

// What a trigger order's body asks Gate.io for (trigger_body's keys).
SentTrigger sent_trigger(const kit::Body& body) {
    const auto& initial = body.at("initial").as_object();
    const auto& trigger = body.at("trigger").as_object();
    SentTrigger sent;
    sent.contract = std::string(initial.at("contract").as_string());
    sent.size = contracts_in(initial.at("size"));
    sent.price = decimal_text(initial.at("price").as_string());
    const auto* reduce_only = initial.if_contains("reduce_only");
    sent.reduce_only = reduce_only != nullptr && reduce_only->as_bool();
    sent.trigger_price = decimal_text(trigger.at("price").as_string());
    sent.rule = static_cast<std::uint64_t>(trigger.at("rule").as_int64());
    return sent;
}

// Whether a failed placement may still have reached Gate.io and been carried out.
bool outcome_unknown(const Error& error) {
    const auto* exchange = error.downcast<vx_core::domain::exchanges::common::ExchangeError>();
    return exchange != nullptr && exchange->outcome_unknown();
}

std::string body_text(const kit::Body& body) {
    boost::json::object object;
    for (const auto& [key, value] : body)
        object[key] = value;
    return boost::json::serialize(object);
}

} // namespace

std::string FuturesState::orders_path() const { return fmt::format("/api/v4/futures/{}/orders", market_->settle); }

std::string FuturesState::price_orders_path() const {
    return fmt::format("/api/v4/futures/{}/price_orders", market_->settle);
}

Result<FuturesOrder> FuturesState::unified(gateio::models::FuturesOrder order) const {
    return gateio::models::into_unified(std::move(order), market_->exchange, unified_symbol_info_);
}

// USDT-settled sizes go as decimal text (the client asks for decimal sizes,
// X-Gate-Size-Decimal: 1); BTC-settled ones as whole numbers, as Gate.io
// reads them there.
boost::json::value FuturesState::size_value(const gateio::models::ContractRecord& contract, double contracts) const {
    if (market_->settlement == gateio::models::Settlement::Quanto)
        return boost::json::value(size_text(contracts, gateio::models::size_step(contract)));
    return boost::json::value(static_cast<std::int64_t>(contracts));
}

Result<double> FuturesState::contracts_for(const gateio::models::ContractRecord& contract, double quantity) const {
    const kit::ContractSize size = gateio::models::contract_size(contract, market_->settlement);
    return contract_count(quantity, size.value, contract.order_size_min, contract.order_size_max, size.lot);
}

// POST /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#create-a-futures-order
Result<kit::Body> FuturesState::order_body(const ent::order::OrderRequest& request) const {
    const Kind kind = request.order_type.kind();
    const std::string name = contract_name(request.currency_pair);
    const auto found = symbol_info_.find(name);
    if (found == symbol_info_.end())
        return std::unexpected(kit::invalid_pair(request.currency_pair));
    auto contracts = contracts_for(found->second, request.quantity);
    if (!contracts)
        return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    kit::Body body;
    body["contract"] = name;
    body["size"] = size_value(found->second, sell ? -*contracts : *contracts);
    body["price"] = kind == Kind::Limit ? vx_core::utils::display_float(request.price) : std::string("0");
    body["tif"] = order_tif(request);
    body["reduce_only"] = request.reduce_only;
    if (request.reduce_only)
        body["close"] = false;
    if (request.client_order_id) {
        auto text = client_text(*request.client_order_id);
        if (!text)
            return std::unexpected(std::move(text.error()));
        body["text"] = std::move(*text);
    }
    return body;
}

// POST /futures/{settle}/price_orders
// https://www.gate.io/docs/developers/apiv4/en/#create-a-price-triggered-order
Result<kit::Body> FuturesState::trigger_body(const ent::order::OrderRequest& request) const {
    const std::string name = contract_name(request.currency_pair);
    const auto found = symbol_info_.find(name);
    if (found == symbol_info_.end())
        return std::unexpected(
            Error(fmt::format("Quantity invalid: {}", vx_core::utils::debug_text(request.quantity))));
    const bool stop_limit = request.order_type.kind() == Kind::StopLimit;
    const double trigger_price = request.order_type.trigger_price();
    auto contracts = contracts_for(found->second, request.quantity);
    if (!contracts)
        return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    // Keys in ascending order, as the signature is made over the text sent.
    boost::json::object initial;
    initial["contract"] = name;
    initial["price"] = stop_limit ? vx_core::utils::display_float(request.price) : std::string("0");
    // A reduce-only stop (a stop-loss) must not open a position when it fires.
    if (request.reduce_only)
        initial["reduce_only"] = true;
    initial["size"] = size_value(found->second, sell ? -*contracts : *contracts);
    initial["tif"] = "ioc";
    boost::json::object trigger;
    trigger["price"] = vx_core::utils::display_float(trigger_price);
    trigger["price_type"] = 2;
    trigger["rule"] = request.order_type.trigger_direction() == ent::order::Direction::Down ? 2 : 1;
    trigger["strategy_type"] = 0;
    kit::Body body;
    body["initial"] = std::move(initial);
    body["trigger"] = std::move(trigger);
    return body;
}

Result<FuturesOrder> FuturesState::triggered(std::uint64_t id, const ent::order::OrderRequest& request,
                                             const kit::Body& body) const {
    const auto& initial = body.at("initial").as_object();
    gateio::models::FuturesOrder order;
    order.id = id;
    order.status = "open";
    order.contract = std::string(initial.at("contract").as_string());
    order.size = contracts_in(initial.at("size"));
    order.price = request.order_type.kind() == Kind::StopLimit ? request.price : 0.0;
    order.is_reduce_only = request.reduce_only;
    order.reduce_only = request.reduce_only;
    order.tif = ent::order::TimeInForce::IOC;
    auto unified_order = unified(std::move(order));
    if (!unified_order)
        return unified_order;
    unified_order->order_type = request.order_type;
    return unified_order;
}

boost::asio::awaitable<Result<FuturesOrder>> FuturesState::place_order(ent::order::OrderRequest request) const {
    const Kind kind = request.order_type.kind();
    if (kind == Kind::StopMarket || kind == Kind::StopLimit) {
        auto body = trigger_body(request);
        if (!body)
            co_return std::unexpected(std::move(body.error()));
        VX_DEBUG(market_->log_target, "BODY : {}", body_text(*body));
        const bool named = request.client_order_id && !request.client_order_id->value.empty();
        // Should the reply be lost, the trigger order is looked for at
        // Gate.io by what was sent (order_state), and recorded as this.
        std::optional<PlacedTriggers::Unanswered> unanswered;
        if (named) {
            auto prototype = triggered(0, request, *body);
            if (!prototype)
                co_return std::unexpected(std::move(prototype.error()));
            prototype->client_order_id = *request.client_order_id;
            unanswered = PlacedTriggers::Unanswered{sent_trigger(*body), std::move(*prototype)};
        }
        // Gate.io may push the trigger order (and, fired at once, the order
        // it placed) before this reply: the streams hold such pushes while
        // the placement is under way, which ends here however it ends.
        auto placing = placed_triggers().begin(placement_symbol(request.currency_pair), std::move(unanswered));
        auto reply = co_await kit::post_reply<gateio::models::TriggerOrderResponse>(
            rest_client_, build_uri(base_url_, price_orders_path()), *body,
            labels("place_order", kit::place_order_description(request), "Unable to parse order: "));
        if (!reply) {
            if (!outcome_unknown(reply.error()))
                placing.refused();
            co_return std::unexpected(std::move(reply.error()));
        }
        auto placed = triggered(reply->id, request, *body);
        if (placed && named) {
            placed->client_order_id = *request.client_order_id;
            placing.placed(*placed);
        }
        co_return placed;
    }
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto reply = co_await kit::post_reply<gateio::models::FuturesOrder>(
        rest_client_, build_uri(base_url_, orders_path()), std::move(*body),
        labels("place_order", kit::place_order_description(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

// PUT /futures/{settle}/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#amend-an-order
boost::asio::awaitable<Result<FuturesOrder>> FuturesState::replace_order(ent::order::ReplaceOrderRequest request) const {
    const auto found = symbol_info_.find(contract_name(request.currency_pair));
    if (found == symbol_info_.end())
        co_return std::unexpected(kit::invalid_pair(request.currency_pair));
    auto contracts = contracts_for(found->second, request.quantity);
    if (!contracts)
        co_return std::unexpected(std::move(contracts.error()));
    const bool sell = request.side == ent::order::OrderSide::Sell;
    kit::Body body;
    body["size"] = size_value(found->second, sell ? -*contracts : *contracts);
    body["price"] = vx_core::utils::display_float(request.price);
    const std::string path = orders_path() + path_segment(request.order_id.to_string());
    auto reply = co_await kit::send_body_reply<gateio::models::FuturesOrder>(
        rest_client_, HTTPMethod::Put, build_uri(base_url_, path), std::move(body),
        labels("replace_order", "Replace order for " + ent::order::debug_string(request), "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return unified(std::move(*reply));
}

PlacedTriggers& FuturesState::placed_triggers() const { return gateio::placed_triggers(market_->settlement); }

ent::CurrencyPair FuturesState::placement_symbol(const ent::CurrencyPair& pair) const {
    const auto found = unified_symbol_info_.find(contract_name(pair));
    return found == unified_symbol_info_.end() ? pair : found->second.symbol;
}

// By the client order id it was placed under, or by Gate.io's id.
std::optional<FuturesOrder> FuturesState::placed_trigger(const ent::order::OrderId& order_id) const {
    if (const auto* client = order_id.client_order_id())
        return placed_triggers().by_client(client->value);
    const std::string& text = order_id.to_string();
    const auto id = numeric_id(text);
    if (!id)
        return std::nullopt;
    const auto client = placed_triggers().client_of(*id);
    if (!client)
        return std::nullopt;
    auto trigger = placed_triggers().by_client(*client);
    if (!trigger || trigger->exchange_order_id.value != text)
        return std::nullopt;
    return trigger;
}

// DELETE /futures/{settle}/price_orders/{order_id}: Gate.io answers with the
// trigger order, finished; the unified order is the one placed, cancelled.
// https://www.gate.io/docs/developers/apiv4/en/#cancel-a-price-triggered-order-2
boost::asio::awaitable<Result<FuturesOrder>> FuturesState::cancel_trigger(FuturesOrder trigger) const {
    const std::string path = price_orders_path() + path_segment(trigger.exchange_order_id.value);
    auto reply = co_await kit::send_query_reply<gateio::models::TriggerOrderResponse>(
        rest_client_, HTTPMethod::Delete, build_uri(base_url_, path),
        labels("cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    placed_triggers().forget(trigger.client_order_id.value);
    trigger.orig.status = "finished";
    trigger.orig.finish_as = "cancelled";
    co_return trigger;
}

// DELETE /futures/{settle}/orders/{order_id}
// https://www.gate.io/docs/developers/apiv4/en/#cancel-a-single-order-2
boost::asio::awaitable<Result<FuturesOrder>> FuturesState::cancel_order(ent::order::CancelOrderRequest request) const {
    if (auto trigger = placed_trigger(request.order_id)) {
        auto cancelled = co_await cancel_trigger(std::move(*trigger));
        co_return cancelled;
    }
    const std::string path = orders_path() + path_segment(request.order_id.to_string());
    auto reply = co_await kit::send_query_reply<gateio::models::FuturesOrder>(
        rest_client_, HTTPMethod::Delete, build_uri(base_url_, path),
        labels("cancel_order", "Cancel order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    // A cancellation tells reduce-only by "reduce_only", and not always.
    auto cancelled = unified(std::move(*reply));
    if (cancelled)
        cancelled->is_reduce_only = cancelled->orig.reduce_only;
    co_return cancelled;
}

// DELETE /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#cancel-all-open-orders-matched
boost::asio::awaitable<Result<void>> FuturesState::cancel_all_orders(ent::order::CancelAllOrdersRequest request) const {
    kit::Query query{{"contract", contract_name(request.currency_pair)}};
    if (request.extra_params) {
        if (const auto side = request.extra_params->find("side"); side != request.extra_params->end())
            query["side"] = side->second;
    }
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete,
                                              build_uri(base_url_, orders_path(), query),
                                              labels("cancel_all_orders", "Cancel all order", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

// GET /futures/{settle}/orders
// https://www.gate.io/docs/developers/apiv4/en/#list-futures-orders
boost::asio::awaitable<Result<std::vector<FuturesOrder>>> FuturesState::get_open_orders(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const {
    if (!symbol)
        co_return std::unexpected(Error("Symbol is required!"));
    kit::Query query{{"contract", contract_name(*symbol)}, {"status", "open"}};
    if (params) {
        for (const std::string_view key : {"page", "limit", "offset", "last_id"}) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query[std::string(key)] = it->second;
        }
    }
    auto reply = co_await kit::get_reply<std::vector<gateio::models::FuturesOrder>>(
        rest_client_, build_uri(base_url_, orders_path(), query),
        labels("get_open_orders", "Get all open order", "Unable to parse order: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kit::convert_each(std::move(*reply),
                                [this](gateio::models::FuturesOrder&& record) { return unified(std::move(record)); });
}

// GET /futures/{settle}/price_orders/{order_id}, then, once the trigger
// order succeeded, GET /futures/{settle}/orders/{trade_id}.
// https://www.gate.io/docs/developers/apiv4/en/#get-a-price-triggered-order-2
boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> FuturesState::trigger_state(
    const FuturesOrder& trigger) const {
    using Answer = std::optional<ent::market::UnifiedOrderUpdate>;
    const std::string path = price_orders_path() + path_segment(trigger.exchange_order_id.value);
    auto record = co_await kit::get_reply<gateio::models::PriceTriggeredOrder>(
        rest_client_, build_uri(base_url_, path),
        labels("get_order", "Get price-triggered order", "Unable to parse order: "));
    if (!record) {
        if (order_not_found(record.error()))
            co_return Answer();
        co_return std::unexpected(std::move(record.error()));
    }
    auto state = co_await stop_state(*record, trigger);
    co_return state;
}

// GET /futures/{settle}/price_orders?status=open&contract=C, then, when
// none of them is it, status=finished (the most recent).
// https://www.gate.io/docs/developers/apiv4/en/#list-all-price-triggered-orders-2
boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> FuturesState::lost_trigger_state(
    const std::string& client_order_id, const SentTrigger& sent) const {
    using Answer = std::optional<ent::market::UnifiedOrderUpdate>;
    const auto taken = [&](std::uint64_t id) {
        const auto owner = placed_triggers().client_of(id);
        return owner && *owner != client_order_id;
    };
    static constexpr std::array<std::string_view, 2> kLists{"open", "finished"};
    for (const std::string_view status : kLists) {
        kit::Query query{{"contract", sent.contract}, {"status", std::string(status)}};
        if (status == "finished")
            query["limit"] = std::string(kRecentOrders);
        auto listed = co_await kit::get_reply<std::vector<gateio::models::PriceTriggeredOrder>>(
            rest_client_, build_uri(base_url_, price_orders_path(), query),
            labels("get_order", "Get price-triggered orders", "Unable to parse order: "));
        if (!listed)
            co_return std::unexpected(std::move(listed.error()));
        const TriggerMatch match = match_sent(sent, *listed, taken);
        if (match.kind == TriggerMatch::Kind::None)
            continue;
        if (match.kind == TriggerMatch::Kind::Several)
            co_return std::unexpected(Error(fmt::format(
                "Cannot tell which of Gate.io's {} trigger orders on {} is order {}: several match what it sent",
                status, sent.contract, client_order_id)));
        const auto& record = (*listed)[match.index];
        auto claimed = placed_triggers().claim(client_order_id, record.id);
        if (!claimed)
            co_return std::unexpected(Error(fmt::format(
                "Gate.io's trigger order {} for order {} was claimed meanwhile by another order", record.id,
                client_order_id)));
        VX_INFO(market_->log_target, "The trigger order of order {}, whose placement was not answered, is {}",
                client_order_id, record.id);
        auto state = co_await stop_state(record, *claimed);
        co_return state;
    }
    co_return Answer();
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> FuturesState::stop_state(
    const gateio::models::PriceTriggeredOrder& record, const FuturesOrder& trigger) const {
    using Answer = std::optional<ent::market::UnifiedOrderUpdate>;
    const std::string& client = trigger.client_order_id.value;
    auto update = gateio::ws::models::trigger_update(record, client, market_->exchange, unified_symbol_info_);
    if (!update)
        co_return std::unexpected(std::move(update.error()));
    if (update->status != ent::order::OrderStatus::Triggered || record.trade_id == 0)
        co_return Answer(std::move(*update));
    const std::string placed_path = orders_path() + path_segment(std::to_string(record.trade_id));
    auto placed = co_await kit::get_reply<gateio::models::FuturesOrder>(
        rest_client_, build_uri(base_url_, placed_path), labels("get_order", "Get order", "Unable to parse order: "));
    if (!placed) {
        // Gate.io forgets an order cancelled unfilled after a while: the
        // trigger's own word is what is left.
        if (order_not_found(placed.error()))
            co_return Answer(std::move(*update));
        co_return std::unexpected(std::move(placed.error()));
    }
    auto traded = gateio::ws::models::into_unified(pushed(*placed), market_->exchange, ws_settlement(*market_),
                                                   unified_symbol_info_);
    if (!traded)
        co_return std::unexpected(std::move(traded.error()));
    // Told as the stop it stands for, as the stream tells it.
    traded->client_order_id = client;
    traded->exchange_order_id = trigger.exchange_order_id.value;
    co_return Answer(std::move(*traded));
}

boost::asio::awaitable<Result<std::optional<ent::market::UnifiedOrderUpdate>>> FuturesState::order_state(
    ent::CurrencyPair symbol, ent::order::OrderId order_id) const {
    if (auto trigger = placed_trigger(order_id)) {
        auto state = co_await trigger_state(*trigger);
        co_return state;
    }
    if (const auto* client = order_id.client_order_id()) {
        if (auto sent = placed_triggers().lost(client->value)) {
            auto state = co_await lost_trigger_state(client->value, *sent);
            co_return state;
        }
    }
    const std::string contract = contract_name(symbol);
    auto one = [&]() -> boost::asio::awaitable<Result<gateio::models::FuturesOrder>> {
        auto reply = co_await kit::get_reply<gateio::models::FuturesOrder>(
            rest_client_, build_uri(base_url_, orders_path() + path_segment(order_id.to_string())),
            labels("get_order", "Get order", "Unable to parse order: "));
        co_return reply;
    };
    auto recent = [&]() -> boost::asio::awaitable<Result<std::vector<gateio::models::FuturesOrder>>> {
        kit::Query query{{"contract", contract}, {"status", "finished"}, {"limit", std::string(kRecentOrders)}};
        auto reply = co_await kit::get_reply<std::vector<gateio::models::FuturesOrder>>(
            rest_client_, build_uri(base_url_, orders_path(), query),
            labels("get_order", "Get finished orders", "Unable to parse order: "));
        co_return reply;
    };
    auto found = co_await find_order<gateio::models::FuturesOrder>(order_id, one, recent);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    if (!*found)
        co_return std::optional<ent::market::UnifiedOrderUpdate>();
    auto update =
        gateio::ws::models::into_unified(pushed(**found), market_->exchange, ws_settlement(*market_), unified_symbol_info_);
    if (!update)
        co_return std::unexpected(std::move(update.error()));
    co_return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
}

// GET /futures/{settle}/positions
// https://www.gate.io/docs/developers/apiv4/en/#list-all-positions-of-a-user
boost::asio::awaitable<Result<std::vector<ent::position::UnifiedPosition>>> FuturesState::get_open_positions(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    auto reply = co_await kit::get_reply<std::vector<gateio::models::FuturesPosition>>(
        rest_client_, build_uri(base_url_, fmt::format("/api/v4/futures/{}/positions", market_->settle)),
        labels("get_open_positions", "Get open positions", "Unable to parse position: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return kit::convert_each(std::move(*reply), [this](gateio::models::FuturesPosition&& record) {
        return gateio::models::into_unified(record, market_->exchange, symbol_info_, market_->settlement);
    });
}

// The USDT-settled wallet follows the account's mode (wallet_by_mode); the
// BTC-settled one is always its futures account: Gate.io's unified account
// covers spot, margin, USDT-settled futures and options only.
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> FuturesState::get_account_balance(
    std::optional<ent::order::ExtraParams>, std::optional<std::vector<std::string>>) const {
    auto own = [this]() -> boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> {
        auto account =
            co_await futures_account(labels("get_account_balance", "Get wallet balance", "Unable to parse order: "));
        if (!account)
            co_return std::unexpected(std::move(account.error()));
        co_return std::vector<ent::balance::UnifiedBalance>{gateio::models::into_unified(*account, market_->exchange)};
    };
    if (market_->settlement != gateio::models::Settlement::Quanto) {
        auto balances = co_await own();
        co_return balances;
    }
    auto balances = co_await wallet_by_mode(rest_client_, cross_margin_base_url_, market_->exchange,
                                            market_->log_target, own);
    co_return balances;
}

// GET /futures/{settle}/accounts
// https://www.gate.io/docs/developers/apiv4/en/#query-futures-account
boost::asio::awaitable<Result<gateio::models::FuturesAccount>> FuturesState::get_futures_account() const {
    return futures_account(labels("get_futures_account", "Get futures account", "Unable to parse futures account: "));
}

boost::asio::awaitable<Result<kit::UInt128>> FuturesState::account_user_id() const {
    auto account = co_await get_futures_account();
    if (!account)
        co_return std::unexpected(std::move(account.error()));
    co_return account->user;
}

boost::asio::awaitable<Result<gateio::models::FuturesAccount>> FuturesState::futures_account(
    kit::OperationLabels labels) const {
    auto account = co_await kit::get_reply<gateio::models::FuturesAccount>(
        rest_client_, build_uri(base_url_, fmt::format("/api/v4/futures/{}/accounts", market_->settle)),
        std::move(labels));
    co_return account;
}

boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> FuturesState::get_order_book_snapshot(
    ent::CurrencyPair, std::optional<ent::order::ExtraParams>) const {
    co_return std::unexpected(kit::unsupported(market_->exchange, "get_order_book_snapshot"));
}

} // namespace vx_exchanges::gateio::rest
