#include "vxapi/client.hpp"

#include <memory>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management_exchange/deserialize_stored_secret.hpp"
#include "vxapi_utils/auth_interceptor.hpp"

namespace vxapi {
namespace {

constexpr std::string_view kTarget = "vxapi::client";

using vxapi_management::Management;
using vxapi_management::SecretServiceClient;

template <typename E>
vx_core::utils::Error lookup_error(std::string_view step, E cause) {
    const std::string text = fmt::format("{}", cause);
    return vx_core::utils::Error::from(std::move(cause)).context(fmt::format("{}: {}", step, text));
}

} // namespace

void Client::start_connect(std::string url, std::optional<std::string> certificate,
                           vxapi_management::Interceptor interceptor, vxapi_management::ConnectOptions options,
                           vxapi_management::detail::Callback<Result> done) {
    Management::with_interceptor(std::move(url), std::move(certificate), std::move(interceptor), options,
                                 [done = std::move(done)](Management::Result management) mutable {
                                     if (!management)
                                         done(std::unexpected(std::move(management.error())));
                                     else
                                         done(Client(std::move(*management)));
                                 });
}

void start_lookup(LookupRequest request, vxapi_management::detail::Callback<LookupResult> done) {
    auto interceptor = vxapi_utils::as_interceptor(
        std::make_shared<vxapi_utils::TokenAuthInterceptor>(std::move(request.access_token)));
    Client::with_interceptor(
        std::move(request.url), std::move(request.certificate), std::move(interceptor), request.options,
        [secret_id = std::move(request.secret_id), done = std::move(done)](Client::Result client) mutable {
            if (!client) {
                done(std::unexpected(lookup_error("failed to connect to the management service", client.error())));
                return;
            }
            // Kept alive until the call completes; dropping it closes the connection.
            auto holder = std::make_shared<Client>(std::move(*client));
            SecretServiceClient& secrets = holder->management().secret_service();
            secrets.get_secrets_by_user(
                vxapi_management::protos::services::GetSecretsByUserRequest(),
                [holder, secret_id = std::move(secret_id),
                 done = std::move(done)](SecretServiceClient::Result reply) mutable {
                    if (!reply) {
                        done(std::unexpected(lookup_error("GetSecretsByUser failed", reply.error())));
                        return;
                    }
                    std::vector<vxapi_management::protos::models::SecretWithValue> chosen;
                    for (const auto& secret : reply->message.secrets())
                        if (secret.has_secret() && secret.secret().id() == secret_id)
                            chosen.push_back(secret);
                    auto credentials = vxapi_management_exchange::deserialize_stored_secret(chosen);
                    VX_DEBUG(kTarget, "management service returned {} secrets, {} with id {}",
                             reply->message.secrets_size(), chosen.size(), secret_id);
                    holder.reset();
                    done(std::move(credentials));
                });
        });
}

} // namespace vxapi
