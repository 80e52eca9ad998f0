#pragma once

// Venue hooks and helpers for the REST client tests: a signer that stamps
// every attempt and signs the exact bytes it finds in the request, a decoder
// with a simple error rule, and a way to run a request on the engine runtime.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/loopback_https_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "vx_core/utils/error.hpp"

namespace rest_test {

using vx_core::client::rest::common::HTTPMethod;
using vx_core::client::rest::common::RequestBuilder;
using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

// FNV-1a over what the signer covers; enough to show which bytes were signed.
inline std::string fingerprint(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return fmt::format("{:016x}", hash);
}

// The text the signer covers: stamp, method, path and query, body.
inline std::string signed_text(std::string_view stamp, std::string_view method, std::string_view target,
                               std::string_view body) {
    return fmt::format("{}|{}|{}|{}", stamp, method, target, body);
}

// What the signer saw on one attempt.
struct SignedAttempt {
    std::string stamp;
    std::string body;
    std::string signature;
};

class SignatureLog {
public:
    void add(SignedAttempt attempt) {
        std::lock_guard lock(mutex_);
        attempts_.push_back(std::move(attempt));
    }
    std::vector<SignedAttempt> attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SignedAttempt> attempts_;
};

// Puts its key verbatim in a header, stamps every attempt with a new value
// and signs stamp, method, path-and-query and body.
struct StampSigner {
    std::string api_key = "test-key";
    std::shared_ptr<std::atomic<std::uint64_t>> clock = std::make_shared<std::atomic<std::uint64_t>>(1000);
    std::shared_ptr<SignatureLog> log = std::make_shared<SignatureLog>();

    template <typename P>
    std::expected<RequestBuilder<P>, vx_core::utils::Error> add_headers(RequestBuilder<P> request) const {
        const std::string stamp = std::to_string(clock->fetch_add(1));
        const std::string signature = fingerprint(signed_text(
            stamp, vx_core::client::rest::common::as_str(request.method()), request.uri().path_and_query(),
            request.body()));
        log->add(SignedAttempt{stamp, std::string(request.body()), signature});
        request.header("X-API-KEY", api_key).header("X-STAMP", stamp).header("X-SIGN", signature);
        return request;
    }
};

inline std::string debug_string(const StampSigner& signer) {
    return fmt::format("StampSigner {{ api_key: \"{}\" }}", signer.api_key);
}

// A body starting with "ERR:" is an error of kind InvalidOrder with code 7;
// anything else is none. Counts its calls.
struct PrefixDecoder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    std::optional<ExchangeError> check_error(const RestResponse& response) const {
        ++*calls;
        if (response.content.starts_with("ERR:"))
            return ExchangeError(ExchangeErrorKind::InvalidOrder, response.content.substr(4), 7);
        return std::nullopt;
    }
};

// Runs an awaitable to its end on the engine runtime.
template <typename T>
T run(boost::asio::awaitable<T> work) {
    auto future = boost::asio::co_spawn(vx_core::runtime::executor(), std::move(work), boost::asio::use_future);
    return future.get();
}

using Client = vx_core::client::rest::exchange_client::ExchangeClient<PrefixDecoder, StampSigner>;
using Query = std::map<std::string, std::string>;

inline constexpr std::string_view kRestTarget = "vx_core::domain::exchanges::common";
inline constexpr std::string_view kLoopTarget = "vx_core::client::rest::exchange_client";

// Short limits keep the timing tests in tens of milliseconds; the texts name
// whatever limit is set.
inline vx_core::client::rest::common::RequestLimits short_limits(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    vx_core::client::rest::common::RequestLimits limits;
    limits.timeout = timeout;
    return limits;
}

inline std::vector<std::string> lines(vx_core::log::ScopedCapture& capture, std::string_view target,
                                      vx_core::log::Level level, std::string_view needle = {}) {
    std::vector<std::string> out;
    for (auto& record : capture.sink().records()) {
        if (record.target == target && record.level == level && record.text.find(needle) != std::string::npos)
            out.push_back(std::move(record.text));
    }
    return out;
}

// The request id in a log line or error text.
inline std::string request_id_of(const std::string& text) {
    static const std::regex id(R"(request_id: ([0-9a-f-]{36}))");
    std::smatch match;
    return std::regex_search(text, match, id) ? match[1].str() : std::string();
}

// A loopback HTTPS server whose certificate the client trusts through
// SSL_CERT_FILE, as it would a system root.
class RestClientTest : public ::testing::Test {
protected:
    vx_core::testing::TestCertificateAuthority ca;
    vx_core::testing::CaFile ca_file = ca.export_as_ssl_cert_file();
    vx_core::testing::LoopbackHttpsServer server{ca};

    Client make_client(vx_core::client::rest::common::RequestLimits limits = short_limits(),
                       StampSigner signer = {}, PrefixDecoder decoder = {}) const {
        return Client(vx_core::domain::exchanges::common::ExchangeErrorHandler<PrefixDecoder>(
                          "acct-1", vx_core::domain::exchanges::entities::Exchange::BybitLinear, false,
                          std::move(decoder)),
                      std::move(signer), limits);
    }

    vx_core::client::Uri uri(std::string_view path_and_query) const {
        return vx_core::client::Uri::parse(server.base_url() + std::string(path_and_query)).value();
    }

    void answer(vx_core::testing::Reply reply) {
        server.set_handler([reply](const vx_core::testing::RecordedRequest&) { return reply; });
    }
};

} // namespace rest_test
