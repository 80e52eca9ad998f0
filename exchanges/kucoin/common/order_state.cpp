#include "kucoin/common/order_state.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "kucoin/common/ws/models.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::kucoin::rest {

namespace {

using vx_core::utils::Error;
using Update = ent::market::UnifiedOrderUpdate;
using ent::order::OrderStatus;

std::expected<double, Error> amount(const std::string& text, std::string_view field, const std::string& order_id) {
    auto value = kit::parse_f64(text);
    if (!value)
        return std::unexpected(Error(fmt::format("{} of order {} is not a number: {}", field, order_id, kit::quoted(text))));
    return *value;
}

// A text amount KuCoin may leave null: 0 then.
std::expected<double, Error> amount_or_zero(const std::optional<std::string>& text, std::string_view field,
                                            const std::string& order_id) {
    if (!text || text->empty())
        return 0.0;
    return amount(*text, field, order_id);
}

std::expected<const ent::market::UnifiedSymbolInfo*, Error> info_of(
    const std::string& symbol, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto found = symbols.find(symbol);
    if (found == symbols.end())
        return std::unexpected(
            Error(fmt::format("Cannot find symbol info for {} in exchange {}", symbol, ent::to_string(exchange))));
    return &found->second;
}

std::expected<vx_core::utils::time::UtcDateTime, Error> created_at(std::uint64_t millis, const std::string& order_id) {
    const auto time = millis <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                          ? vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis))
                          : std::nullopt;
    if (!time)
        return std::unexpected(Error(fmt::format("createdAt of order {} out of range: {}", order_id, millis)));
    return *time;
}

bool limit_like(const ent::order::OrderType& type) {
    return type.kind() == ent::order::OrderType::Kind::Limit || type.kind() == ent::order::OrderType::Kind::StopLimit;
}

} // namespace

bool order_unknown(const Error& error) {
    const auto* refusal = error.downcast<vx_core::domain::exchanges::common::ExchangeError>();
    const std::string text = refusal != nullptr ? refusal->message() : error.message();
    std::string squeezed;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return squeezed.find("ordernotexist") != std::string::npos;
}

std::expected<Update, Error> spot_order_state(const spot::rest::models::GetOrderResult& order, ent::Exchange exchange,
                                              const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    auto info = info_of(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    auto filled = amount(order.deal_size, "dealSize", order.id);
    if (!filled)
        return std::unexpected(std::move(filled.error()));
    auto funds = amount(order.deal_funds, "dealFunds", order.id);
    if (!funds)
        return std::unexpected(std::move(funds.error()));
    auto created = created_at(order.created_at, order.id);
    if (!created)
        return std::unexpected(std::move(created.error()));
    // A market order sized in funds lists no size: what it bought is its size.
    const double size = order.size > 0.0 ? order.size : *filled;
    Update out;
    out.symbol = (*info)->symbol;
    out.order_type = order.order_type;
    out.side = order.side;
    out.time_in_force = order.order_type.kind() == ent::order::OrderType::Kind::Market ? ent::order::TimeInForce::IOC
                                                                                      : ent::order::TimeInForce::GTC;
    out.exchange_order_id = order.id;
    // The record has no time of its last change.
    out.order_time = *created;
    out.updated_time = *created;
    out.size = size;
    out.filled_size = *filled;
    out.remain_size = order.active || order.cancel_exist ? std::max(0.0, size - *filled) : 0.0;
    // A market order has no price of its own: the average of its fills.
    out.price = order.price > 0.0 ? order.price : (*filled > 0.0 ? *funds / *filled : 0.0);
    out.client_order_id = order.client_order_id.value_or(std::string());
    if (order.active)
        out.status = *filled > 0.0 ? OrderStatus::PartiallyFilled : OrderStatus::Created;
    else if (order.cancel_exist)
        out.status = *filled > 0.0 ? OrderStatus::PartiallyFilledCancelled : OrderStatus::Cancelled;
    else
        out.status = OrderStatus::Filled;
    out.exchange = exchange;
    return out;
}

std::expected<Update, Error> stop_order_state(const spot::rest::models::StopOrderRecord& order, ent::Exchange exchange,
                                              const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    using Kind = ent::order::OrderType::Kind;
    auto info = info_of(order.symbol, exchange, symbols);
    if (!info)
        return std::unexpected(std::move(info.error()));
    OrderStatus status = OrderStatus::Untriggered;
    if (order.status == "TRIGGERED")
        status = OrderStatus::Triggered;
    else if (order.status != "NEW")
        return std::unexpected(Error(fmt::format("KuCoin reports stop order {} in a status it does not document: {}",
                                                 order.id, kit::quoted(order.status))));
    const std::string stop = order.stop.value_or(std::string());
    if (stop != "loss" && stop != "entry")
        return std::unexpected(Error(fmt::format("KuCoin reports stop order {} with a stop it does not document: {}",
                                                 order.id, kit::quoted(stop))));
    auto trigger = amount(order.stop_price.value_or(std::string()), "stopPrice", order.id);
    if (!trigger)
        return std::unexpected(std::move(trigger.error()));
    const Kind kind = order.order_type.kind();
    if (kind != Kind::Limit && kind != Kind::Market)
        return std::unexpected(Error(fmt::format("KuCoin reports stop order {} of a type it does not document: {}",
                                                 order.id, ent::order::to_string(order.order_type))));
    auto size = amount_or_zero(order.size, "size", order.id);
    if (!size)
        return std::unexpected(std::move(size.error()));
    auto price = amount_or_zero(order.price, "price", order.id);
    if (!price)
        return std::unexpected(std::move(price.error()));
    auto created = created_at(order.created_at, order.id);
    if (!created)
        return std::unexpected(std::move(created.error()));
    const auto direction = stop == "entry" ? ent::order::Direction::Up : ent::order::Direction::Down;
    Update out;
    out.symbol = (*info)->symbol;
    out.order_type = kind == Kind::Limit ? ent::order::OrderType::stop_limit(direction, *trigger)
                                         : ent::order::OrderType::stop_market(direction, *trigger);
    out.side = order.side;
    out.time_in_force = kind == Kind::Market ? ent::order::TimeInForce::IOC : ent::order::TimeInForce::GTC;
    out.exchange_order_id = order.id;
    out.order_time = *created;
    out.updated_time = *created;
    // A stop record tells no fills: once triggered, the order it placed is
    // the one the order families answer.
    out.size = *size;
    out.remain_size = *size;
    out.price = *price;
    out.client_order_id = order.client_order_id.value_or(std::string());
    out.status = status;
    out.exchange = exchange;
    return out;
}

std::expected<Update, Error> futures_order_state(const futures::models::GetOrderResult& order, ent::Exchange exchange,
                                                 const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    namespace ws = kucoin::ws::models;
    const double size = order.size;
    const double filled = order.filled_size;
    const double remain = order.is_active || order.cancel_exist ? std::max(0.0, size - filled) : 0.0;
    const bool limit = limit_like(order.order_type);
    // The price a market order's push carries is its fills' average.
    const std::optional<double> price =
        order.price > 0.0 ? std::optional<double>(order.price)
                          : (order.avg_deal_price && *order.avg_deal_price > 0.0 ? order.avg_deal_price : std::nullopt);
    const std::uint64_t changed = order.updated_at && *order.updated_at <= std::numeric_limits<std::uint64_t>::max() / 1'000'000
                                      ? *order.updated_at * 1'000'000
                                      : order.order_time;
    const std::string cancelled = order.cancel_exist ? vx_core::utils::display_float(size - filled) : "0";
    ws::FuturesOrder push;
    push.order_id = order.id;
    push.symbol = order.symbol;
    push.side = order.side;
    push.size = size;
    push.remain_size = remain;
    push.filled_size = filled;
    push.canceled_size = cancelled;
    push.client_order_id = order.client_order_id;
    push.order_time = order.order_time;
    push.timestamp = changed;
    if (order.is_active) {
        // Partly filled and still on the book: as a maker's match tells it.
        push.order_msg_type = filled > 0.0 ? ws::LinearMsgType::Match : ws::LinearMsgType::Open;
        push.order_status = ws::LinearStatusType::Open;
    } else if (order.cancel_exist) {
        push.order_msg_type = ws::LinearMsgType::Cancelled;
        push.order_status = ws::LinearStatusType::Done;
    } else if (limit) {
        push.order_msg_type = ws::LinearMsgType::Filled;
        push.order_status = ws::LinearStatusType::Done;
    } else {
        // The stream tells a market order's end by its last match.
        push.order_msg_type = ws::LinearMsgType::Match;
        push.order_status = ws::LinearStatusType::Match;
    }
    push.order_type = limit ? "limit" : "market";
    push.price = order.price > 0.0 ? std::optional<double>(order.price) : std::nullopt;
    push.match_price = price;
    return ws::into_unified(push, exchange, symbols);
}

} // namespace vx_exchanges::kucoin::rest
