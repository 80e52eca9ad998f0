#include "kucoin/spot/rest/models.hpp"

#include <utility>

#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::kucoin::spot::rest::models {

namespace precision = vx_core::utils::precision;

ent::market::UnifiedSymbolInfo into_unified(const SymbolInfoResult& symbol, ent::Exchange exchange) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair(symbol.base_currency, symbol.quote_currency);
    info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(symbol.base_increment));
    info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(symbol.price_increment));
    info.exchange = exchange;
    info.tick_size = symbol.price_increment;
    info.min_qty = symbol.base_min_size;
    info.max_qty = symbol.base_max_size;
    info.min_amount = symbol.quote_min_size;
    info.max_amount = symbol.quote_max_size;
    return info;
}

ent::order::UnifiedOrder<CreateOrderResult> into_unified(const CreateOrderResult& placed,
                                                        const ent::order::OrderRequest& request,
                                                        ent::Exchange exchange) {
    ent::order::UnifiedOrder<CreateOrderResult> order;
    order.orig = placed;
    order.exchange_order_id = ent::order::ExchangeOrderId(placed.order_id);
    if (request.client_order_id)
        order.client_order_id = *request.client_order_id;
    order.symbol = request.currency_pair.base + "/" + request.currency_pair.quote;
    order.order_type = request.order_type;
    order.side = request.side;
    order.time_in_force = request.time_in_force;
    order.price = request.price;
    order.quantity = request.quantity;
    order.exchange = exchange;
    return order;
}

std::vector<ent::order::UnifiedOrder<GetOrderResult>> into_unified(std::vector<GetOrderResult> items,
                                                                  ent::Exchange exchange) {
    std::vector<ent::order::UnifiedOrder<GetOrderResult>> orders;
    orders.reserve(items.size());
    for (GetOrderResult& item : items) {
        auto order = kucoin::models::listed_order(std::move(item), exchange);
        order.quantity = order.orig.size;
        orders.push_back(std::move(order));
    }
    return orders;
}

std::vector<ent::balance::UnifiedBalance> into_unified(const std::vector<GetBalanceResult>& accounts,
                                                       ent::Exchange exchange) {
    std::vector<ent::balance::UnifiedBalance> out;
    out.reserve(accounts.size());
    for (const GetBalanceResult& account : accounts) {
        ent::balance::UnifiedBalance balance;
        balance.exchange = exchange;
        balance.coin = account.currency;
        balance.wallet_balance = account.balance;
        balance.available_balance = account.available;
        out.push_back(std::move(balance));
    }
    return out;
}

} // namespace vx_exchanges::kucoin::spot::rest::models
