#include "vxapi_management/management.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/channel_arguments.h>
#include <openssl/x509.h>

#include "vx_core/log/log.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management/wire.hpp"

namespace vxapi_management {

namespace detail {

struct Connection {
    Endpoint endpoint;
    std::shared_ptr<grpc::Channel> channel;
    Interceptor interceptor;
    ConnectOptions options;
};

} // namespace detail

namespace services = protos::services;

namespace {

constexpr std::string_view kTarget = "vxapi_management::client";
constexpr const char* kGetSecretsByUserPath = "/vx.management.services.SecretService/GetSecretsByUser";

using Clock = std::chrono::system_clock;

// Every asynchronous gRPC operation of this client completes on one
// completion queue drained by one thread, created on first use and never torn
// down. (gRPC's callback API would start a queue of its own that is shut down
// with the last channel and races the process exit.)
class CompletionDriver {
public:
    static CompletionDriver& instance() {
        static CompletionDriver* driver = new CompletionDriver;
        return *driver;
    }

    grpc::CompletionQueue* queue() noexcept { return &queue_; }

    // A tag that runs fn(ok) once when the queue delivers it.
    void* tag(std::move_only_function<void(bool)> fn) { return new Tag{std::move(fn)}; }

private:
    struct Tag {
        std::move_only_function<void(bool)> fn;
    };

    CompletionDriver() {
        std::thread([this] {
            void* raw = nullptr;
            bool ok = false;
            while (queue_.Next(&raw, &ok)) {
                std::unique_ptr<Tag> tag(static_cast<Tag*>(raw));
                tag->fn(ok);
            }
        }).detach();
    }

    grpc::CompletionQueue queue_;
};

// One unary call with raw bytes in and out.
struct UnaryCall {
    grpc::ClientContext context;
    std::unique_ptr<grpc::GenericStub> stub;
    std::unique_ptr<grpc::ClientAsyncResponseReader<grpc::ByteBuffer>> reader;
    grpc::ByteBuffer response;
    grpc::Status status;
};

// Starts the call prepared in `call` (context already set up); `finish` runs
// on the driver thread with the call once it has ended.
void start_unary(std::shared_ptr<UnaryCall> call, const std::shared_ptr<grpc::Channel>& channel, const char* path,
                 const std::vector<std::uint8_t>& request,
                 std::move_only_function<void(UnaryCall&)> finish) {
    auto& driver = CompletionDriver::instance();
    grpc::Slice slice(request.data(), request.size());
    const grpc::ByteBuffer buffer(&slice, 1);
    call->stub = std::make_unique<grpc::GenericStub>(channel);
    call->reader = call->stub->PrepareUnaryCall(&call->context, path, buffer, driver.queue());
    call->reader->StartCall();
    UnaryCall& state = *call;
    state.reader->Finish(&state.response, &state.status,
                         driver.tag([call = std::move(call), finish = std::move(finish)](bool) mutable {
                             finish(*call);
                         }));
}

// The system's roots the way OpenSSL finds them, so that SSL_CERT_FILE works
// as it does for the engine's other TLS connections. Empty (gRPC's own
// defaults) when the file cannot be read.
std::string system_roots() {
    const char* env = std::getenv(X509_get_default_cert_file_env());
    const std::string path = env != nullptr && *env != '\0' ? env : X509_get_default_cert_file();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::shared_ptr<grpc::ChannelCredentials> credentials_for(const Endpoint& endpoint, grpc::ChannelArguments& args) {
    if (!endpoint.tls)
        return grpc::InsecureChannelCredentials();
    grpc::SslCredentialsOptions ssl;
    if (endpoint.tls->ca_certificate) {
        ssl.pem_root_certs = *endpoint.tls->ca_certificate;
        // gRPC reads an empty text as "use the defaults"; a text without
        // certificates must leave no trusted root instead.
        if (ssl.pem_root_certs.empty())
            ssl.pem_root_certs = "\n";
    } else {
        ssl.pem_root_certs = system_roots();
    }
    args.SetSslTargetNameOverride(endpoint.tls->server_name);
    return grpc::SslCredentials(ssl);
}

Management::Result connect_failure(TransportError::Kind kind, std::string message) {
    return std::unexpected(TransportError(kind, std::move(message)));
}

// gRPC keeps the reason of a failed connection to itself; a call on the
// failed channel fails at once (it is not sent anywhere) and its status
// carries that reason, e.g. "Ssl handshake failed ... certificate verify failed".
void report_connect_failure(std::shared_ptr<detail::Connection> connection, Clock::time_point deadline,
                            detail::Callback<Management::Result> done) {
    auto probe = std::make_shared<UnaryCall>();
    probe->context.set_wait_for_ready(false);
    probe->context.set_deadline(std::min(deadline, Clock::now() + std::chrono::seconds(1)));
    const std::shared_ptr<grpc::Channel> channel = connection->channel;
    start_unary(std::move(probe), channel, "/vxapi_management.ConnectionProbe/Reason", {},
                [connection = std::move(connection), done = std::move(done)](UnaryCall& call) mutable {
                    const auto& tls = connection->endpoint.tls;
                    std::string reason = call.status.error_message();
                    if (tls && tls->ca_certificate &&
                        tls->ca_certificate->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
                        reason = "the CA certificate text holds no certificate, so no server is trusted";
                    else if (reason.empty() || call.status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
                        reason = "name resolution, TCP connection, TLS handshake or HTTP/2 set-up failed";
                    done(connect_failure(TransportError::Kind::Connect,
                                         fmt::format("could not connect to the management service at {}: {}",
                                                     connection->endpoint.target, reason)));
                });
}

template <typename Make>
void watch_connection(std::shared_ptr<detail::Connection> connection, Clock::time_point deadline,
                      detail::Callback<Management::Result> done, Make make) {
    const grpc_connectivity_state state = connection->channel->GetState(/*try_to_connect=*/true);
    switch (state) {
    case GRPC_CHANNEL_READY:
        VX_DEBUG(kTarget, "connected to the management service at {}", connection->endpoint.target);
        done(make(std::move(connection)));
        return;
    case GRPC_CHANNEL_TRANSIENT_FAILURE:
    case GRPC_CHANNEL_SHUTDOWN: report_connect_failure(std::move(connection), deadline, std::move(done)); return;
    default: break;
    }
    auto& driver = CompletionDriver::instance();
    grpc::Channel& channel = *connection->channel;
    channel.NotifyOnStateChange(
        state, deadline, driver.queue(),
        driver.tag([connection = std::move(connection), deadline, done = std::move(done), make](bool changed) mutable {
            if (!changed) {
                done(connect_failure(
                    TransportError::Kind::Timeout,
                    fmt::format("timed out after {} ms connecting to the management service at {}",
                                connection->options.connect_timeout.count(), connection->endpoint.target)));
                return;
            }
            watch_connection(std::move(connection), deadline, std::move(done), make);
        }));
}

std::vector<std::uint8_t> bytes_of(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::vector<std::uint8_t> bytes;
    if (!buffer.Dump(&slices).ok())
        return bytes;
    bytes.reserve(buffer.Length());
    for (const grpc::Slice& slice : slices)
        bytes.insert(bytes.end(), slice.begin(), slice.end());
    return bytes;
}

SecretServiceClient::Result finish_get_secrets(UnaryCall& call, const ConnectOptions& options) {
    const grpc::Status& status = call.status;
    if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
        return std::unexpected(Status{StatusCode::DeadlineExceeded,
                                      fmt::format("the management service did not answer GetSecretsByUser within {} ms",
                                                  options.call_timeout.count())});
    if (!status.ok())
        return std::unexpected(Status{static_cast<StatusCode>(status.error_code()), status.error_message()});

    auto reply = decode<services::GetSecretsByUserResponse>(bytes_of(call.response));
    if (!reply)
        return std::unexpected(Status{StatusCode::Internal, reply.error().message()});
    Response<services::GetSecretsByUserResponse> response{std::move(*reply), {}};
    for (const auto& [key, value] : call.context.GetServerInitialMetadata())
        response.metadata.append(std::string_view(key.data(), key.size()), std::string(value.data(), value.size()));
    return response;
}

} // namespace

std::vector<std::uint8_t> SecretServiceClient::encode_request(const Request& request) { return encode(request); }

void SecretServiceClient::start_get_secrets_by_user(std::shared_ptr<detail::Connection> connection,
                                                    std::vector<std::uint8_t> request, detail::Callback<Result> done) {
    RequestHead head{{}, {kService, kGetSecretsByUser}};
    if (connection->interceptor) {
        auto intercepted = connection->interceptor(std::move(head));
        if (!intercepted) {
            VX_DEBUG(kTarget, "GetSecretsByUser refused before sending: {}", intercepted.error());
            done(std::unexpected(std::move(intercepted.error())));
            return;
        }
        head = std::move(*intercepted);
    }

    auto call = std::make_shared<UnaryCall>();
    for (const auto& [key, value] : head.metadata.entries()) {
        // gRPC would fail the call later, with a less clear status; values
        // stay out of the message, they may be credentials.
        if (!key.ends_with("-bin") && !valid_metadata_value(value)) {
            done(std::unexpected(Status{StatusCode::Internal, "Failed to parse metadata"}));
            return;
        }
        call->context.AddMetadata(key, value);
    }
    call->context.set_deadline(Clock::now() + connection->options.call_timeout);
    const std::shared_ptr<grpc::Channel> channel = connection->channel;
    start_unary(std::move(call), channel, kGetSecretsByUserPath, request,
                [connection = std::move(connection), done = std::move(done)](UnaryCall& finished) mutable {
                    auto result = finish_get_secrets(finished, connection->options);
                    if (!result)
                        VX_DEBUG(kTarget, "GetSecretsByUser failed: {}", result.error());
                    done(std::move(result));
                });
}

Management::Management(std::shared_ptr<detail::Connection> connection)
    : connection_(connection), secret_service_(std::move(connection)) {}

Management::~Management() = default;

const Endpoint& Management::endpoint() const noexcept { return connection_->endpoint; }

void Management::start_connect(std::string url, std::optional<std::string> certificate, Interceptor interceptor,
                               ConnectOptions options, detail::Callback<Result> done) {
    auto endpoint = construct_endpoint(url, std::move(certificate), options);
    if (!endpoint) {
        done(std::unexpected(std::move(endpoint.error())));
        return;
    }
    VX_DEBUG(kTarget, "connecting to the management service at {} ({})", endpoint->target,
             endpoint->tls ? "TLS" : "plaintext");

    grpc::ChannelArguments args;
    // A lookup owns its connection: no sharing with other channels of the process.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    auto credentials = credentials_for(*endpoint, args);
    auto connection = std::make_shared<detail::Connection>();
    connection->channel = grpc::CreateCustomChannel(endpoint->target, credentials, args);
    connection->endpoint = std::move(*endpoint);
    connection->interceptor = std::move(interceptor);
    connection->options = options;
    watch_connection(std::move(connection), Clock::now() + options.connect_timeout, std::move(done),
                     [](std::shared_ptr<detail::Connection> ready) { return Result(Management(std::move(ready))); });
}

} // namespace vxapi_management
