#pragma once

// What every connector client (REST, public stream, private stream) answers.
// Connector objects are shared between tasks of the multi-threaded runtime:
// every operation of these interfaces may be called from several tasks at
// once, so implementations keep any state they change behind their own
// synchronisation.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::domain::exchanges {

class BaseClient {
public:
    virtual ~BaseClient() = default;

    // The venue address the client talks to.
    virtual boost::asio::awaitable<std::string> base_url() const = 0;
    // The client's identifying name.
    virtual std::string client_id() const = 0;
    virtual entities::Exchange exchange() const = 0;
};

} // namespace vx_core::domain::exchanges
