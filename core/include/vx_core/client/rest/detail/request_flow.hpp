#pragma once

// The non-template half of ExchangeClient's requests: the race of the time
// limit against the send-and-retry loop, and reading a reply into a
// RestResponse. The templates in exchange_client.hpp only sign and judge;
// everything here lives in .cpp files.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/uuid/uuid.hpp>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::domain::exchanges::common {
class ExchangeErrorHandlerBase;
}

namespace vx_core::client::rest::detail {

// Why a send got no reply. The stage tells whether the request may have
// reached the server: up to the TLS handshake (and a pooled connection found
// closed before writing) it provably did not.
struct TransportError {
    enum class Stage : std::uint8_t {
        Refused, // the address cannot be served (not https)
        Resolve,
        Connect,
        Handshake,
        Write,
        ReadHead,
        ReadBody,
    };

    Stage stage = Stage::Connect;
    std::string cause; // the library's text, e.g. "Connection refused [system:111]"
    std::string authority; // host and port, never the query

    bool may_have_reached_server() const noexcept { return stage >= Stage::Write; }
};

std::string_view to_string(TransportError::Stage stage) noexcept;
// TransportError { stage: Connect, host: "localhost:4433", cause: "..." }
std::string debug_string(const TransportError& error);

// A reply read to its end, before its body is checked as text.
struct RawResponse {
    std::uint16_t status = 0;
    common::HeaderMap headers;
    std::string body;
};

struct TimedOut {};
struct BuildFailed {
    utils::Error error;
};

// What the race ends with: a reply of any status, the last send failure
// (or a failure reading the body), the time limit, or a request that could
// not be built.
using SendOutcome = std::variant<RawResponse, TransportError, TimedOut, BuildFailed>;

// A non-owning callable reference; the request's signing step, called once
// per attempt while the caller's frame is alive.
template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F& f) noexcept // NOLINT: implicit by design
        : object_(static_cast<void*>(&f)), call_([](void* o, Args... args) -> R {
              return (*static_cast<F*>(o))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

// Signs one attempt: the headers to send (signer's, in order), or why the
// request cannot be built.
using BuildAttempt = FunctionRef<std::expected<std::vector<common::Header>, utils::Error>()>;

// Everything one request lends the loop.
struct RequestPlan {
    common::HTTPMethod method;
    const Uri& uri;
    common::Operation operation;
    const boost::uuids::uuid& request_id;
    const std::int64_t& start_time;
    std::string_view body_text; // as logged
    std::shared_ptr<const std::string> body; // null or empty: no body
    const common::RequestLimits& limits;
};

// Runs the attempts within the time limit; reading the reply's body is
// inside it. Abandoning it cancels the attempt in flight.
boost::asio::awaitable<SendOutcome> run_request(const std::shared_ptr<common::Client>& client,
                                                const RequestPlan& plan, BuildAttempt build,
                                                const domain::exchanges::common::ExchangeErrorHandlerBase& logger);

// Turns everything but a well-formed UTF-8 reply into its ExchangeError.
std::expected<common::RestResponse, domain::exchanges::common::ExchangeError> read_response(SendOutcome outcome,
                                                                                           const RequestPlan& plan);

// "Error during creation of http {} request {}"
std::string creation_error_text(common::HTTPMethod method, const boost::uuids::uuid& request_id);

std::int64_t now_nanoseconds() noexcept;
// A random version 4 UUID from a per-thread generator.
boost::uuids::uuid new_request_id();

} // namespace vx_core::client::rest::detail
