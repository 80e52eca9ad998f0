#pragma once

// The envelope of every Bybit V5 REST answer: return code, message, the
// call's result record, extra information and the server time. Readers take
// `result` alone; the error check has already judged the code.
// https://bybit-exchange.github.io/docs/v5/intro (response parameters)

#include <cstdint>
#include <map>
#include <string>

#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"

namespace vx_exchanges::bybit::models {

template <typename T>
struct Response {
    std::int32_t ret_code = 0;
    std::string ret_msg;
    T result{};
    // Values kept as they came, nested ones included.
    std::map<std::string, vx_core::json::RawJson> ret_ext_info;
    std::uint64_t time = 0;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("retCode", &R::ret_code), json::field("retMsg", &R::ret_msg),
                        json::field("result", &R::result), json::field("retExtInfo", &R::ret_ext_info),
                        json::field("time", &R::time));
}

} // namespace vx_exchanges::bybit::models
