#include "zoomex/common/order_state.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "kit/text_params.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::zoomex::rest {

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::utils::Error;
using ent::order::OrderStatus;

std::expected<OrderStatus, Error> status_of(std::string_view word, double filled) {
    if (word == "Created" || word == "New")
        return OrderStatus::Created;
    if (word == "PartiallyFilled")
        return OrderStatus::PartiallyFilled;
    if (word == "Filled")
        return OrderStatus::Filled;
    if (word == "Cancelled")
        return filled > 0.0 ? OrderStatus::PartiallyFilledCancelled : OrderStatus::Cancelled;
    // A cancel under way: the order still stands as it is.
    if (word == "PendingCancel")
        return filled > 0.0 ? OrderStatus::PartiallyFilled : OrderStatus::Created;
    if (word == "Rejected")
        return OrderStatus::Rejected;
    if (word == "Untriggered")
        return OrderStatus::Untriggered;
    if (word == "Triggered")
        return OrderStatus::Triggered;
    if (word == "Deactivated")
        return OrderStatus::Deactivated;
    return std::unexpected(Error(fmt::format("Unknown order status {}", kit::quoted(word))));
}

} // namespace

std::expected<ent::market::UnifiedOrderUpdate, Error> order_update(const models::OrderHead& head,
                                                                   const OrderProgress& progress,
                                                                   const ent::CurrencyPair& symbol,
                                                                   ent::Exchange exchange) {
    auto status = status_of(head.order_status, progress.filled);
    if (!status)
        return std::unexpected(std::move(status.error()));
    const auto created = vx_core::utils::time::parse_rfc3339(progress.created);
    const auto updated = progress.updated.empty() ? created : vx_core::utils::time::parse_rfc3339(progress.updated);
    if (!created || !updated)
        return std::unexpected(Error(fmt::format("Unable to read the time of order {}: {}", head.order_id,
                                                 kit::quoted(!created ? progress.created : progress.updated))));
    const bool standing = *status == OrderStatus::Created || *status == OrderStatus::PartiallyFilled ||
                          *status == OrderStatus::Untriggered || *status == OrderStatus::Triggered;
    ent::market::UnifiedOrderUpdate out;
    out.symbol = symbol;
    out.order_type = head.order_type;
    out.side = head.side;
    out.time_in_force = head.time_in_force;
    out.exchange_order_id = head.order_id;
    out.order_time = *created;
    out.updated_time = *updated;
    out.size = head.qty;
    out.filled_size = progress.filled;
    out.remain_size = standing ? std::max(0.0, head.qty - progress.filled) : 0.0;
    out.price = head.price;
    out.client_order_id = std::string(progress.client_order_id);
    out.status = *status;
    out.exchange = exchange;
    return out;
}

} // namespace vx_exchanges::zoomex::rest
