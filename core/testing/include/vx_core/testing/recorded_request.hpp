#pragma once

// What a loopback server saw of one HTTP request (a REST call or a WebSocket
// upgrade), kept so tests can assert on it after the fact.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx_core::testing {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

struct RecordedRequest {
    std::size_t connection_id = 0; // 1-based, in TCP accept order
    std::string method;
    std::string target; // path and query, as sent
    std::vector<HttpHeader> headers; // in arrival order
    std::string body;

    // Value of the first header with that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace vx_core::testing
