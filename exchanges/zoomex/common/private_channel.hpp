#pragma once

// What both Zoomex private markets declare alike. Zoomex runs Bybit's V5
// private channel on its own host, one channel for every category
// ("/v3/private"): the same login, topics (order, position, wallet) and
// records, so a market is a declaration on Bybit's private client.
// https://github.com/zoomexglobal/docs (docs/v3/websocket/wss-authentication.mdx, private/*.mdx)

#include <expected>
#include <string>

#include "zoomex/common/api.hpp"

namespace vx_exchanges::zoomex {

struct PrivateChannel {
    static constexpr bool positions = true;
    static constexpr bool wallet = true;
    static std::expected<std::string, vx_core::utils::Error> stream_address(Environment environment) {
        return private_stream_host(environment);
    }
};

} // namespace vx_exchanges::zoomex
