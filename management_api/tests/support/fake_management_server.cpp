#include "support/fake_management_server.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

namespace vxapi_test {

namespace services = vx::management::services;

class FakeManagementServer::Service final : public services::SecretService::Service {
public:
    grpc::Status GetSecretsByUser(grpc::ServerContext* context, const services::GetSecretsByUserRequest*,
                                  services::GetSecretsByUserResponse* reply) override {
        std::vector<std::string> values;
        const auto range = context->client_metadata().equal_range("authorization");
        for (auto it = range.first; it != range.second; ++it)
            values.emplace_back(it->second.data(), it->second.size());
        std::unique_lock lock(mutex);
        authorizations.push_back(std::move(values));
        if (hang) {
            while (!context->IsCancelled())
                changed.wait_for(lock, std::chrono::milliseconds(5));
            return grpc::Status(grpc::StatusCode::CANCELLED, "client gone");
        }
        if (failure)
            return *failure;
        *reply = secrets;
        return grpc::Status::OK;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    services::GetSecretsByUserResponse secrets;
    std::optional<grpc::Status> failure;
    bool hang = false;
    std::vector<std::vector<std::string>> authorizations;
};

FakeManagementServer::FakeManagementServer(std::optional<TlsIdentity> identity, int port)
    : service_(std::make_unique<Service>()) {
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    if (identity) {
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({identity->key_pem, identity->cert_pem});
        credentials = grpc::SslServerCredentials(options);
    }
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), credentials, &port_);
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0)
        throw std::runtime_error("fake management server did not start");
}

FakeManagementServer::~FakeManagementServer() {
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(100));
    server_->Wait();
}

void FakeManagementServer::set_secrets(services::GetSecretsByUserResponse reply) {
    std::lock_guard lock(service_->mutex);
    service_->secrets = std::move(reply);
}

void FakeManagementServer::fail_with(grpc::Status status) {
    std::lock_guard lock(service_->mutex);
    service_->failure = std::move(status);
}

void FakeManagementServer::never_answer() {
    std::lock_guard lock(service_->mutex);
    service_->hang = true;
}

int FakeManagementServer::calls() const {
    std::lock_guard lock(service_->mutex);
    return static_cast<int>(service_->authorizations.size());
}

std::vector<std::vector<std::string>> FakeManagementServer::authorizations() const {
    std::lock_guard lock(service_->mutex);
    return service_->authorizations;
}

namespace {

int bound_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int unused_port() {
    int port = 0;
    ::close(bound_socket(port));
    return port;
}

SilentListener::SilentListener() {
    fd_ = bound_socket(port_);
    // The kernel completes TCP handshakes from the backlog; nobody reads.
    ::listen(fd_, 16);
}

SilentListener::~SilentListener() { ::close(fd_); }

} // namespace vxapi_test
