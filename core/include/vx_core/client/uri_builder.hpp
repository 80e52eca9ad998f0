#pragma once

// Assembles a REST request address from an endpoint path, query pairs and a
// host. Keys and values are percent-encoded as they are added, so a value
// holding "&", "=", "#", "+" or a space stays one value; query() returns the
// encoded text, which is exactly what the URI carries and what a venue that
// signs its query must sign.
//
//   auto builder = UriBuilder::from_path("/api/v3/order");
//   builder.add_kv("symbol", "BTCUSDT").add_kv("timestamp", ts);
//   builder.add_kv("signature", sign(builder.query()));
//   auto uri = std::move(builder).build_uri(host_override("api.binance.com"), true);

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "vx_core/client/uri.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::client::uri_builder {

// `text` onto `out` with every byte but RFC 3986's unreserved ones ("A"-"Z",
// "a"-"z", "0"-"9", "-", ".", "_", "~") written "%XX" in upper-case
// hexadecimal: a path segment, or a value carried whole.
void append_percent_encoded(std::string& out, std::string_view text);

class UriBuilder {
public:
    // The buffer starts with `capacity` bytes and grows as needed. The path is
    // taken as it is (endpoint paths are the connectors' constants); an
    // empty path stands for "/".
    UriBuilder(std::size_t capacity, std::string_view path);
    static UriBuilder from_path(std::string_view path) { return UriBuilder(1024, path); }

    // Appends "key=value" ("&" first when a pair is already there), both
    // percent-encoded. Pairs keep the order in which they were added.
    UriBuilder& add_kv(std::string_view key, std::string_view value);

    // The encoded query: everything after the "?", empty before the first pair.
    std::string_view query() const noexcept { return std::string_view(buffer_).substr(query_start_); }

    // The "https" URI for `host` ("name" or "name:port"), with the query
    // when include_query is set and there is one, and the query text either
    // way. Fails with "Unable create PathAndQuery from UriQueryBuilder: ..."
    // for a path a URI may not carry and "Unable build authority for url:
    // ..." for a host that is not exactly an authority.
    std::expected<std::pair<Uri, std::string>, utils::Error> build_uri_and_query(std::string_view host,
                                                                                 bool include_query) &&;
    std::expected<Uri, utils::Error> build_uri(std::string_view host, bool include_query) &&;

private:
    std::string buffer_; // path, "?", pairs
    std::size_t query_start_; // just after the "?"
};

} // namespace vx_core::client::uri_builder
