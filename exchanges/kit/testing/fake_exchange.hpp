#pragma once

// A fake exchange of tests/fakes, run as a child process for the life of a
// test binary (or a test). The process serves the venue's REST interface
// over HTTPS on 127.0.0.1 with its own test CA, checks every signature,
// records every request and takes commands, one JSON object per line on its
// standard input, answering one JSON line each on its standard output:
//
//   FakeExchange fake("bybit");
//   fake.route_hosts({"api-testnet.bybit.com", "api.bybit.com"});
//   fake.command({{"cmd", "script"}, {"path", "/v5/order/create"}, {"fault", {{"retCode", 110007}}}});
//   auto requests = fake.requests();
//
// The process ends when this object is destroyed or when the test binary
// dies (its standard input closes).

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace vx_exchanges::kit::testing {

class FakeExchange {
public:
    // Starts `python -m tests.fakes.<module>` from the source tree and waits
    // for its ready line. Fails the calling test fatally when it cannot.
    explicit FakeExchange(std::string module, std::vector<std::string> extra_args = {});
    ~FakeExchange();
    FakeExchange(const FakeExchange&) = delete;
    FakeExchange& operator=(const FakeExchange&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    // The PEM file of the process's CA.
    const std::filesystem::path& ca_file() const noexcept { return ca_file_; }

    // One command; the reply object ({"ok": true, ...} or {"ok": false, "error": "..."}).
    boost::json::object command(const boost::json::object& request);
    // Clears recordings and scripts and restores the venue's initial state.
    void reset();
    // Every request recorded since the last reset, oldest first.
    boost::json::array requests();

    // Sends the given real hosts to this process through ZORVANE_HOST_OVERRIDES
    // (replacing the setting) and trusts its CA through SSL_CERT_FILE. Set
    // before the clients under test are made.
    void route_hosts(std::initializer_list<std::string_view> hosts) const;

private:
    std::string read_line();

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
    std::uint16_t port_ = 0;
    std::filesystem::path ca_file_;
};

} // namespace vx_exchanges::kit::testing
