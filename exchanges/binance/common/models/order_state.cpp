#include "binance/common/models/order_state.hpp"

#include <fmt/format.h>

#include "kit/sane_push.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::binance::models {

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::utils::Error;

} // namespace

std::expected<vx_core::utils::time::UtcDateTime, Error> time_of(std::uint64_t millis) {
    auto at = vx_core::utils::time::get_datetime_from_millis(static_cast<std::int64_t>(millis));
    if (!at)
        return std::unexpected(Error(fmt::format("time out of range: {} ms", millis)));
    return *at;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> sensible(ent::market::UnifiedOrderUpdate update) {
    if (const auto bad = kit::senseless(update))
        return std::unexpected(Error(fmt::format("the order's {} makes no sense: {}", bad->field, bad->reason)));
    return update;
}

double fill_price(double filled, double last_fill, double average, double own) {
    if (filled > 0.0 && last_fill != 0.0)
        return last_fill;
    if (filled > 0.0 && average != 0.0)
        return average;
    return own != 0.0 ? own : average != 0.0 ? average : last_fill;
}

std::expected<ent::order::OrderStatus, Error> order_status_of(std::string_view word) {
    // Spot's self-trade prevention ends an order with this word.
    if (word == "EXPIRED_IN_MATCH")
        return ent::order::OrderStatus::Cancelled;
    if (const auto status = ent::order::order_status_from_name(word))
        return *status;
    return std::unexpected(Error(fmt::format("Unknown order status \"{}\"", word)));
}

bool VenueOrderStatus::read(vx_core::json::Reader& r, ent::order::OrderStatus& out) {
    if (r.peek_ws() != '"')
        return vx_core::json::Codec<ent::order::OrderStatus>::read(r, out);
    std::string_view word;
    if (!r.read_str(word))
        return false;
    auto status = order_status_of(word);
    if (!status)
        return r.fail_here(status.error().message());
    out = *status;
    return true;
}

std::expected<ent::market::UnifiedOrderUpdate, Error> order_update(const ent::order::UnifiedOrder<std::monostate>& order,
                                                                 ent::CurrencyPair pair, const OrderFacts& facts) {
    auto status = order_status_of(facts.status);
    if (!status)
        return std::unexpected(std::move(status.error()));
    const auto filled = kit::parse_f64(facts.executed);
    if (!filled)
        return std::unexpected(Error(fmt::format("Unable to read executedQty \"{}\"", facts.executed)));
    auto created = time_of(facts.created);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(facts.updated != 0 ? facts.updated : facts.created);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    ent::market::UnifiedOrderUpdate out;
    out.symbol = std::move(pair);
    out.order_type = order.order_type.value_or(ent::order::OrderType{});
    out.side = order.side.value_or(ent::order::OrderSide::Buy);
    out.time_in_force = order.time_in_force.value_or(ent::order::TimeInForce::GTC);
    out.exchange_order_id = order.exchange_order_id.value;
    out.order_time = *created;
    out.updated_time = *updated;
    out.size = order.quantity.value_or(0.0);
    out.filled_size = *filled;
    out.remain_size = out.size - out.filled_size;
    out.price = fill_price(out.filled_size, 0.0, facts.average_price, order.price.value_or(0.0));
    out.client_order_id = order.client_order_id.value;
    out.status = *status;
    out.exchange = order.exchange;
    out.is_reduce_only = order.is_reduce_only.value_or(false);
    out.is_hedge_mode = facts.hedge_mode;
    return sensible(std::move(out));
}

std::expected<ent::market::UnifiedOrderUpdate, Error> algo_update(const AlgoState& algo, ent::CurrencyPair pair,
                                                                ent::Exchange exchange) {
    using Status = ent::order::OrderStatus;
    const double size = algo.quantity > 0.0 ? algo.quantity : algo.executed;
    const bool filled = algo.executed > 0.0 && algo.executed >= size;
    Status status = Status::Created;
    const std::string_view word = algo.algo_status;
    if (word == "NEW") {
        status = Status::Untriggered;
    } else if (word == "TRIGGERING" || word == "TRIGGERED") {
        status = filled ? Status::Filled : algo.executed > 0.0 ? Status::PartiallyFilled : Status::Triggered;
    } else if (word == "FINISHED") {
        status = filled ? Status::Filled : algo.executed > 0.0 ? Status::PartiallyFilledCancelled : Status::Cancelled;
    } else if (word == "CANCELED" || word == "EXPIRED") {
        status = algo.executed > 0.0 ? Status::PartiallyFilledCancelled : Status::Cancelled;
    } else if (word == "REJECTED") {
        status = Status::Rejected;
    } else {
        return std::unexpected(Error(fmt::format("Unknown algo status \"{}\"", word)));
    }
    auto created = time_of(algo.created);
    if (!created)
        return std::unexpected(std::move(created.error()));
    auto updated = time_of(algo.updated != 0 ? algo.updated : algo.created);
    if (!updated)
        return std::unexpected(std::move(updated.error()));
    const bool limit = algo.order_type == "STOP" || algo.order_type == "TAKE_PROFIT";
    const auto plain = limit ? ent::order::OrderType::stop_limit(ent::order::Direction::Up, 0)
                             : ent::order::OrderType::stop_market(ent::order::Direction::Up, 0);
    // Once triggered, the order lives in the matching engine as a plain
    // market or limit order, and trades as one.
    const bool triggered = word == "TRIGGERING" || word == "TRIGGERED" || word == "FINISHED";
    ent::market::UnifiedOrderUpdate out;
    out.symbol = std::move(pair);
    if (triggered)
        out.order_type = limit ? ent::order::OrderType::limit() : ent::order::OrderType::market();
    else
        out.order_type = with_trigger(plain, algo.order_type, algo.side, algo.trigger_price);
    out.side = algo.side;
    out.time_in_force = algo.time_in_force;
    out.exchange_order_id = std::to_string(algo.algo_id);
    out.order_time = *created;
    out.updated_time = *updated;
    out.size = size;
    out.filled_size = algo.executed;
    out.remain_size = size - algo.executed;
    out.price = algo.average_price != 0.0 ? algo.average_price : algo.price;
    out.client_order_id = std::string(algo.client_algo_id);
    out.status = status;
    out.exchange = exchange;
    out.is_reduce_only = algo.reduce_only;
    out.is_hedge_mode = !algo.position_side.empty() && algo.position_side != "BOTH";
    return out;
}

} // namespace vx_exchanges::binance::models
