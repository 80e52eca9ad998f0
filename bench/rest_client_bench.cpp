// The generic REST client: signed GET round trips against a loopback HTTPS
// server over one pooled connection, and the client's own work per request
// without the network.
//
// In BM_SignedGetRoundTrip the client runs on the benchmark thread (its own
// io_context) and the server on another thread, so "Time" is the round trip
// and "CPU" is the client's CPU per request: building, signing, logging
// checks, TLS record encryption and decryption, parsing the reply and the
// error mapping. BM_ClientWorkWithoutNetwork is the same minus sockets and
// TLS.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/format.h>

#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/client/uri_builder.hpp"
#include "vx_core/testing/loopback_https_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace {

namespace asio = boost::asio;
using vx_core::client::rest::common::RequestBuilder;
using vx_core::client::rest::common::RestResponse;
using vx_core::client::rest::exchange_client::ExchangeClient;
using vx_core::client::rest::exchange_client::RestResult;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorHandler;
using vx_core::domain::exchanges::entities::Exchange;
using Query = std::map<std::string, std::string>;

struct ThreadCpu {
    double user_us;
    double sys_us;
};

ThreadCpu thread_cpu() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return {us(usage.ru_utime), us(usage.ru_stime)};
}

std::string hmac_sha256_hex(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &size);
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i)
        fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
    return hex;
}

// A venue-style signer: key, millisecond stamp, receive window, and an
// HMAC-SHA256 over stamp, key, window and the query or body.
struct HmacSigner {
    std::string api_key = "bench-key";
    std::string secret = "bench-secret";

    template <typename P>
    std::expected<RequestBuilder<P>, vx_core::utils::Error> add_headers(RequestBuilder<P> request) const {
        const std::string stamp = "1700000000000";
        const std::string_view payload = request.body().empty() ? request.uri().query() : request.body();
        const std::string signature = hmac_sha256_hex(secret, stamp + api_key + "5000" + std::string(payload));
        request.header("X-BAPI-SIGN", signature)
            .header("X-BAPI-API-KEY", api_key)
            .header("X-BAPI-TIMESTAMP", stamp)
            .header("X-BAPI-RECV-WINDOW", "5000")
            .header("Content-Type", "application/json");
        return request;
    }
};

// Accepts any body that does not carry a venue error code.
struct RetCodeDecoder {
    std::optional<ExchangeError> check_error(const RestResponse& response) const {
        if (response.content.find("\"retCode\":0") == std::string::npos)
            return ExchangeError(vx_core::domain::exchanges::common::ExchangeErrorKind::Unknown, "retCode", 1);
        return std::nullopt;
    }
};

using Client = ExchangeClient<RetCodeDecoder, HmacSigner>;

constexpr std::string_view kReply =
    R"({"retCode":0,"retMsg":"OK","result":{"list":[{"symbol":"BTCUSDT","side":"Buy","size":"0.01"}]}})";

vx_core::client::Uri order_uri(std::string_view host) {
    auto builder = vx_core::client::uri_builder::UriBuilder::from_path("/v5/order/realtime");
    builder.add_kv("category", "linear").add_kv("symbol", "BTCUSDT").add_kv("limit", "50");
    return std::move(builder).build_uri(host, true).value();
}

void BM_SignedGetRoundTrip(benchmark::State& state) {
    vx_core::testing::TestCertificateAuthority ca;
    auto ca_file = ca.export_as_ssl_cert_file();
    vx_core::testing::LoopbackHttpsServer server(ca);
    server.set_handler([](const vx_core::testing::RecordedRequest&) {
        return vx_core::testing::Reply::json(200, std::string(kReply));
    });

    asio::io_context io; // declared before the client: its connections close first
    Client client(ExchangeErrorHandler<RetCodeDecoder>("bench", Exchange::BybitLinear, false), HmacSigner{});
    const std::string host = "localhost:" + std::to_string(server.port());

    auto one_request = [&] {
        std::optional<RestResult> result;
        asio::co_spawn(io, client.get(order_uri(host), "get_open_orders", "Get open orders"),
                       [&](std::exception_ptr, RestResult r) { result = std::move(r); });
        io.run();
        io.restart();
        return result;
    };
    // The first request opens the pooled connection; the loop reuses it.
    if (auto first = one_request(); !first || !*first) {
        state.SkipWithError("the warm-up request failed");
        return;
    }
    const auto before = thread_cpu();
    for (auto _ : state) {
        auto result = one_request();
        if (!result || !*result) {
            state.SkipWithError("a request failed");
            break;
        }
        benchmark::DoNotOptimize(result->value().content.data());
    }
    const auto after = thread_cpu();
    state.SetItemsProcessed(state.iterations());
    // The client's CPU split: user (client code and OpenSSL) and system
    // (syscalls; on loopback the kernel also delivers each segment to the
    // server inside the sender's send call).
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["user_us"] = (after.user_us - before.user_us) / n;
    state.counters["sys_us"] = (after.sys_us - before.sys_us) / n;
    state.counters["connections"] = static_cast<double>(server.accepted_connections());
}
BENCHMARK(BM_SignedGetRoundTrip)->Unit(benchmark::kMicrosecond);

// Everything the client does for one request apart from the socket and TLS:
// address, signing, the attempt's headers, reading the reply as text and
// judging it.
void BM_ClientWorkWithoutNetwork(benchmark::State& state) {
    namespace detail = vx_core::client::rest::detail;
    const ExchangeErrorHandler<RetCodeDecoder> handler("bench", Exchange::BybitLinear, false);
    const HmacSigner signer;
    const vx_core::client::rest::common::RequestLimits limits;
    for (auto _ : state) {
        const auto uri = order_uri("api.bybit.com");
        const std::int64_t start = detail::now_nanoseconds();
        const auto id = detail::new_request_id();
        auto signed_request = signer.add_headers(RequestBuilder<Query>(
            vx_core::client::rest::common::HTTPMethod::Get, uri, "", nullptr, std::nullopt));
        auto headers = std::move(*signed_request).finish();
        const detail::RequestPlan plan{vx_core::client::rest::common::HTTPMethod::Get,
                                       uri,
                                       "get_open_orders",
                                       id,
                                       start,
                                       "",
                                       nullptr,
                                       limits};
        handler.request_log("get_open_orders", id, start, "", uri.path());
        detail::RawResponse raw;
        raw.status = 200;
        raw.headers.append("Content-Type", "application/json");
        raw.headers.append("Content-Length", "99");
        raw.body = kReply;
        auto response = detail::read_response(std::move(raw), plan);
        handler.response_log("get_open_orders", "Get open orders", *response, id, start);
        benchmark::DoNotOptimize(handler.get_rest_error(*response, "Get open orders", id));
        benchmark::DoNotOptimize(headers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientWorkWithoutNetwork)->Unit(benchmark::kMicrosecond);

} // namespace
