#pragma once

// A real gRPC management service on loopback for the client tests: it records
// the "authorization" values of every GetSecretsByUser call and answers with
// the stored secrets, a scripted status, or not at all.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <grpcpp/server.h>

#include "vx/management/services.grpc.pb.h"

namespace vxapi_test {

struct TlsIdentity {
    std::string cert_pem;
    std::string key_pem;
};

class FakeManagementServer {
public:
    // Listens on 127.0.0.1 (port 0: any free port); TLS when identity is given.
    explicit FakeManagementServer(std::optional<TlsIdentity> identity = std::nullopt, int port = 0);
    ~FakeManagementServer();

    int port() const noexcept { return port_; }

    void set_secrets(vx::management::services::GetSecretsByUserResponse reply);
    void fail_with(grpc::Status status);
    // Holds every call until the client gives up (or the server stops).
    void never_answer();

    int calls() const;
    // The "authorization" values of each call, in call order.
    std::vector<std::vector<std::string>> authorizations() const;

private:
    class Service;
    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on (bound, then released).
int unused_port();

// A TCP listener that accepts connections and never says a word.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int port() const noexcept { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace vxapi_test
