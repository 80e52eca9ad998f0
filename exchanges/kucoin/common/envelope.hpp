#pragma once

// KuCoin's reply envelope {"code": "200000", "data": ...} and its error body
// {"code": "400100", "msg": "..."}. Every reply a KuCoin client reads as a
// result is the envelope of its payload; the error body is what the error
// check reads from every reply. The envelope's code is read (as text or a
// number) but judged only by the error check.
// https://www.kucoin.com/docs/basic-info/request#request-responses

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::kucoin::models {

template <typename T>
struct Response {
    std::int64_t ret_code = 0;
    T result{};
};

// The same envelope under another name; the spot balance and order-book
// replies are read through it.
template <typename T>
struct Resp {
    std::int64_t ret_code = 0;
    T result{};
};

template <typename E>
constexpr auto envelope_record(std::string_view name) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record(name,
                        json::field("ret_code", &E::ret_code).alias("code").template read_with<&de::string_or_i64::deserialize>(),
                        json::field("result", &E::result).alias("data"));
}

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    return envelope_record<Response<T>>("Response");
}

template <typename T>
constexpr auto json_record(vx_core::json::For<Resp<T>>) {
    return envelope_record<Resp<T>>("Resp");
}

// The error body: the code as text holding a decimal integer (a JSON number
// does not read), and the message.
struct Err {
    std::int64_t code = 0;
    std::string msg;
};

constexpr auto json_record(vx_core::json::For<Err>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Err", json::field("code", &Err::code).read_with<&de::de_str<std::int64_t>>(),
                        json::field("msg", &Err::msg));
}

// One page of open orders; only the page asked for is read.
template <typename Order>
struct OrderPage {
    std::uint64_t current_page = 0;
    std::uint64_t page_size = 0;
    std::uint64_t total_num = 0;
    std::uint64_t total_page = 0;
    std::vector<Order> items;
};

template <typename Order>
constexpr auto json_record(vx_core::json::For<OrderPage<Order>>) {
    namespace json = vx_core::json;
    using T = OrderPage<Order>;
    return json::record("GetOrderResultData", json::field("current_page", &T::current_page).alias("currentPage"),
                        json::field("page_size", &T::page_size).alias("pageSize"),
                        json::field("total_num", &T::total_num).alias("totalNum"),
                        json::field("total_page", &T::total_page).alias("totalPage"),
                        json::field("items", &T::items));
}

// One order of an order list as the spot and futures records share it: the
// ids, the pair, side, type, time in force and price, the record kept in
// `orig`. Its size (in the market's unit) is the caller's to set.
template <typename Order>
vx_core::domain::exchanges::entities::order::UnifiedOrder<Order> listed_order(
    Order item, vx_core::domain::exchanges::entities::Exchange exchange) {
    namespace order_ns = vx_core::domain::exchanges::entities::order;
    order_ns::UnifiedOrder<Order> order;
    order.exchange_order_id = order_ns::ExchangeOrderId(item.id);
    order.client_order_id = order_ns::ClientOrderId(item.client_order_id.value_or(""));
    order.symbol = item.symbol;
    order.time_in_force = item.time_in_force;
    order.side = item.side;
    order.order_type = item.order_type;
    order.price = item.price;
    order.exchange = exchange;
    order.orig = std::move(item);
    return order;
}

} // namespace vx_exchanges::kucoin::models
