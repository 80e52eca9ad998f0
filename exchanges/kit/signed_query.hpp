#pragma once

// A request URI whose query is signed in place, for venues that sign the
// parameters themselves (Binance, Zoomex): the parameters in ascending key
// order, then the HMAC-SHA256 (lower-case hex) of that query text exactly as
// it goes on the wire, appended last under the venue's name for it. The
// signature is never sorted in and never signed itself.

#include <expected>
#include <string_view>

#include "kit/hmac_sha256.hpp"
#include "kit/signed_send.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// "https://" + host + path + "?" + params (+ "&" + signature_name + "=" + hex
// when `key` is given). The host is taken as it is (overrides applied by the
// caller); without a key and without parameters there is no query.
std::expected<vx_core::client::Uri, vx_core::utils::Error> signed_query_uri(std::string_view host,
                                                                            std::string_view path,
                                                                            const Query& params,
                                                                            const HmacSha256Key* key,
                                                                            std::string_view signature_name);

} // namespace vx_exchanges::kit
