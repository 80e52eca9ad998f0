#pragma once

// Rows of a connector's request table: what a unified call must put on the
// wire, compared as data (method, path, decoded query, parsed JSON body) with
// what the fake exchange recorded. Timestamps and signatures live in headers
// and are not compared; the fake checks signatures itself.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

namespace vx_exchanges::kit::testing {

struct ExpectedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::optional<boost::json::value> body; // absent: the body must be empty
    // Query keys that must be sent but whose values change from call to call
    // (the timestamp and signature of a venue that signs its query).
    std::vector<std::string> varying = {};
    // The same for members of the body (a venue that signs its body).
    std::vector<std::string> varying_body = {};
};

// A recorded request of FakeExchange::requests() against a row.
::testing::AssertionResult matches(const boost::json::value& recorded, const ExpectedRequest& expected);

// The recorded body parsed, or null when it is empty or not JSON.
boost::json::value body_of(const boost::json::value& recorded);

// Whether the keys of a JSON object text appear in ascending byte order at
// every level (what a signature over the body relies on being stable).
bool keys_ascending(std::string_view json_text);

} // namespace vx_exchanges::kit::testing
