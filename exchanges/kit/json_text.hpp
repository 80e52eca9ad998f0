#pragma once

// JSON pieces every connector needs around its records: the diagnostic text
// of a reading error as refusal messages quote it, and a record written as a
// JSON value (the venue's acknowledgement kept in an order response).

#include <expected>
#include <string>

#include <boost/json/value.hpp>

#include "vx_core/json/error.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit {

// Error("missing field `list`", line: 1, column: 20)
std::string json_error_debug(const vx_core::json::Error& error);

// The value a JSON text holds; the text comes from our own writer.
std::expected<boost::json::value, vx_core::json::Error> parse_json_value(std::string_view text);

// The members of every object in the value put in ascending byte order of
// their keys.
void sort_members(boost::json::value& value);

// A record as the JSON value its writer produces, members in declared order,
// or in key order for a record that declares `orig_keys_sorted` (a venue
// whose acknowledgements are shown that way).
template <typename T>
std::expected<boost::json::value, vx_core::json::Error> to_json_value(const T& record) {
    auto value = parse_json_value(vx_core::json::to_string(record));
    if constexpr (requires { requires T::orig_keys_sorted; }) {
        if (value)
            sort_members(*value);
    }
    return value;
}

} // namespace vx_exchanges::kit
