#pragma once

// The HTTPS transport behind common::Client: one request on a pooled (or new)
// connection, reply read to its end. Only the request flow calls it.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/rest/detail/request_flow.hpp"
#include "vx_core/client/uri.hpp"

namespace vx_core::client::rest::detail {

struct OutgoingRequest {
    common::HTTPMethod method;
    const Uri& uri;
    const std::vector<common::Header>& headers; // in order; Host and Content-Length are the transport's
    const std::shared_ptr<const std::string>& body; // null or empty: no body
};

// Sends the request and reads the whole reply. A pooled connection that the
// peer closed while idle is dropped before anything is written and a new one
// is opened in its place. Abandoning the operation closes its connection.
boost::asio::awaitable<std::expected<RawResponse, TransportError>> send(common::Client& client,
                                                                        const OutgoingRequest& request,
                                                                        std::size_t max_body_bytes);

} // namespace vx_core::client::rest::detail
