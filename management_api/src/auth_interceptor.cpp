#include "vxapi_utils/auth_interceptor.hpp"

namespace vxapi_utils {

std::expected<RequestHead, Status> TokenAuthInterceptor::auth_interceptor(RequestHead request) const {
    std::string value = "Token " + token_;
    if (!vxapi_management::valid_metadata_value(value))
        return std::unexpected(Status{vxapi_management::StatusCode::Internal, "Failed to parse metadata"});
    request.metadata.insert("authorization", std::move(value));
    return request;
}

vxapi_management::Interceptor as_interceptor(std::shared_ptr<const AuthInterceptor> interceptor) {
    return [interceptor = std::move(interceptor)](RequestHead request) {
        return interceptor->auth_interceptor(std::move(request));
    };
}

} // namespace vxapi_utils
