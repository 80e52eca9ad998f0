#pragma once

// A throw-away certificate authority and a server certificate signed by it,
// made fresh in memory for each test run (nothing is stored on disk).

#include <string>
#include <vector>

namespace vxapi_test {

struct TestPki {
    std::string ca_pem;
    std::string server_cert_pem;
    std::string server_key_pem;
};

// The server certificate names the given DNS names and IP addresses.
TestPki make_test_pki(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses);

// One authority for "localhost", made once for the run.
inline const TestPki& localhost_pki() {
    static const auto value = make_test_pki({"localhost"}, {});
    return value;
}

} // namespace vxapi_test
