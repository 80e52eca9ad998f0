#pragma once

// Request authentication for the management API: every request carries the
// metadata entry "authorization: Token <access token>".

#include <expected>
#include <memory>
#include <string>

#include "vxapi_management/status.hpp"

namespace vxapi_utils {

using vxapi_management::RequestHead;
using vxapi_management::Status;

class AuthInterceptor {
public:
    virtual ~AuthInterceptor() = default;
    // The request with its metadata completed, or the status that refuses it.
    virtual std::expected<RequestHead, Status> auth_interceptor(RequestHead request) const = 0;
};

// Holds the user's access token. It has no accessor and no text form, so the
// token cannot end up in a log by way of this object.
class TokenAuthInterceptor final : public AuthInterceptor {
public:
    explicit TokenAuthInterceptor(std::string token) : token_(std::move(token)) {}

    // Sets "authorization" to "Token <token>", replacing any value it had. A
    // control byte (other than tab) or 0x7F in the token refuses the request
    // with Internal "Failed to parse metadata".
    std::expected<RequestHead, Status> auth_interceptor(RequestHead request) const override;

private:
    std::string token_;
};

// The callable Management::with_interceptor takes; it keeps the interceptor alive.
vxapi_management::Interceptor as_interceptor(std::shared_ptr<const AuthInterceptor> interceptor);

} // namespace vxapi_utils
