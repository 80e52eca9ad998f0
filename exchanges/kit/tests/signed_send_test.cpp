// The kit's fixed request steps against a loopback HTTPS server: the raw
// reply logged at debug level, its body left out for operations whose bodies
// are secret.

#include <expected>
#include <future>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "kit/signed_send.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/loopback_https_server.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"

namespace {

namespace common = vx_core::client::rest::common;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorHandler;
using vx_core::testing::Reply;

struct NoSigner {
    template <typename P>
    std::expected<common::RequestBuilder<P>, vx_core::utils::Error> add_headers(common::RequestBuilder<P> request) const {
        return request;
    }
};
inline std::string debug_string(const NoSigner&) { return "NoSigner"; }

struct NoErrors {
    std::optional<ExchangeError> check_error(const common::RestResponse&) const { return std::nullopt; }
};

constexpr std::string_view kTarget = "vx_exchanges::kit::test";

TEST(SignedSend, TheRawReplyIsLoggedWithoutTheBodyOfASecretOperation) {
    vx_core::testing::TestCertificateAuthority ca;
    const auto ca_file = ca.export_as_ssl_cert_file();
    vx_core::testing::LoopbackHttpsServer server(ca);
    const std::string token = R"({"listenKey":"lk-5f1e0c9a7b"})";
    server.set_handler([&token](const vx_core::testing::RecordedRequest&) { return Reply::json(200, token); });
    const vx_core::client::rest::exchange_client::ExchangeClient<NoErrors, NoSigner> rest(
        ExchangeErrorHandler<NoErrors>("acct", vx_core::domain::exchanges::entities::Exchange::BinanceSpot, false),
        NoSigner{});

    struct Case {
        const char* name;
        common::Operation operation;
        bool shown;
    };
    const Case cases[] = {
        {"plain", "get_ticker", true},
        {"marked secret", common::Operation::secret("create_listen_key"), false},
        {"login", "login", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vx_core::log::ScopedCapture capture;
        auto uri = vx_core::client::Uri::parse(server.base_url() + "/key");
        auto reply = boost::asio::co_spawn(
                         vx_core::runtime::executor(),
                         vx_exchanges::kit::get_raw(rest, std::move(uri), {c.operation, "Key", kTarget, "Bad: "}),
                         boost::asio::use_future)
                         .get();
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(reply->content, token); // the caller gets the body either way
        const auto raw = capture->find("Raw response from [" + std::string(c.operation.name()) + "]: ");
        ASSERT_EQ(raw.size(), 1U);
        EXPECT_EQ(raw[0].level, vx_core::log::Level::Debug);
        EXPECT_EQ(raw[0].target, kTarget);
        EXPECT_EQ(raw[0].text.find("lk-5f1e0c9a7b") != std::string::npos, c.shown) << raw[0].text;
        if (!c.shown) {
            EXPECT_NE(raw[0].text.find("content: <hidden>"), std::string::npos) << raw[0].text;
            for (const auto& record : capture->records())
                EXPECT_EQ(record.text.find("lk-5f1e0c9a7b"), std::string::npos) << record.text;
        }
    }
}

} // namespace
