#include "bybit/common/models/open_orders.hpp"

#include <fmt/format.h>

#include "bybit/common/models/spot_order_size.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::models {

namespace {

std::optional<ent::Exchange> exchange_of_category(std::string_view category) noexcept {
    if (category == "spot")
        return ent::Exchange::BybitSpot;
    if (category == "linear")
        return ent::Exchange::BybitLinear;
    if (category == "option")
        return ent::Exchange::BybitOption;
    if (category == "inverse")
        return ent::Exchange::BybitInverse;
    return std::nullopt;
}

} // namespace

std::expected<std::vector<ent::order::UnifiedOrder<SharedOrderPage>>, vx_core::utils::Error> into_unified(
    SharedOrderPage page, const vx_core::domain::exchanges::SymbolInfoMap& symbols) {
    const auto exchange = exchange_of_category(page->category);
    if (!exchange)
        return std::unexpected(
            vx_core::utils::Error(fmt::format("Unknown category: {}", vx_core::utils::debug_text(page->category))));
    std::vector<ent::order::UnifiedOrder<SharedOrderPage>> orders;
    orders.reserve(page->list.size());
    for (const GetOrderData& data : page->list) {
        ent::order::UnifiedOrder<SharedOrderPage> order;
        order.exchange_order_id = ent::order::ExchangeOrderId(data.order_id);
        order.client_order_id = ent::order::ClientOrderId(data.order_link_id);
        order.symbol = data.symbol;
        order.time_in_force = data.time_in_force;
        order.side = data.side;
        order.order_type = data.order_type;
        order.exchange = *exchange;
        order.price = data.price;
        order.quantity = data.qty;
        if (*exchange == ent::Exchange::BybitSpot) {
            const auto status = ent::order::order_status_from_name(data.order_status);
            const SpotOrderSize size{data.side,
                                     data.order_type.kind(),
                                     data.market_unit,
                                     status && has_ended(*status),
                                     data.qty,
                                     data.cum_exec_qty.value_or(0.0),
                                     data.avg_price,
                                     data.base_price,
                                     data.last_price_on_created,
                                     data.price,
                                     data.trigger_price};
            if (quote_sized(size)) {
                const auto info = symbols.find(data.symbol);
                if (info == symbols.end())
                    return std::unexpected(vx_core::utils::Error(fmt::format(
                        "Cannot find symbol info for {} in exchange {}", data.symbol, ent::to_string(*exchange))));
                order.quantity = base_coin_size(size, info->second.quantity_precision);
            }
        }
        order.is_reduce_only = data.reduce_only;
        order.orig = page;
        orders.push_back(std::move(order));
    }
    return orders;
}

} // namespace vx_exchanges::bybit::models
