#pragma once

// KuCoin spot margin reads the spot records; only its cancel replies differ:
// a cancel by exchange order id lists the ids cancelled, a cancel by client
// order id names the one order, and both become one id pair.
// https://www.kucoin.com/docs/rest/spot-trading/orders/cancel-order-by-orderid
// https://www.kucoin.com/docs/rest/spot-trading/orders/cancel-order-by-clientoid

#include <string>
#include <vector>

#include "kucoin/spot/rest/models.hpp"

namespace vx_exchanges::kucoin::spotmargin::rest::models {

using spot::rest::models::ClientOrderIdCancelOrderResult;
using spot::rest::models::CreateOrderResult;
using spot::rest::models::GetBalanceResult;
using spot::rest::models::GetOrderResult;
using spot::rest::models::GetOrderResultData;
using spot::rest::models::OrderBookSnapshot;
using spot::rest::models::Resp;
using spot::rest::models::Response;
using spot::rest::models::SymbolInfoResult;

struct OrderIdCancelOrderResult {
    std::vector<std::string> order_id;
};

constexpr auto json_record(vx_core::json::For<OrderIdCancelOrderResult>) {
    namespace json = vx_core::json;
    return json::record("OrderIdCancelOrderResult",
                        json::field("order_id", &OrderIdCancelOrderResult::order_id).alias("cancelledOrderIds"));
}

// What a spot-margin cancel answers: the exchange order id and the client
// order id (empty when the order was named by its exchange id).
struct CancelOrderResult {
    std::string order_id;
    std::string client_order_id;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    return json::record("CancelOrderResult", json::field("order_id", &CancelOrderResult::order_id),
                        json::field("client_order_id", &CancelOrderResult::client_order_id));
}

} // namespace vx_exchanges::kucoin::spotmargin::rest::models
