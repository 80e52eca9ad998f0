#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "vx_core/testing/test_certificate_authority.hpp"

namespace {

using vx_core::testing::CaFile;
using vx_core::testing::ServerCertificate;
using vx_core::testing::TestCertificateAuthority;

struct X509Free {
    void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* ctx) const noexcept { X509_STORE_CTX_free(ctx); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using Cert = std::unique_ptr<X509, X509Free>;
using Store = std::unique_ptr<X509_STORE, StoreFree>;

std::vector<Cert> read_certificates(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    std::vector<Cert> certs;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert);
    return certs;
}

Store store_trusting(const std::string& ca_pem) {
    Store store(X509_STORE_new());
    for (auto& cert : read_certificates(ca_pem))
        X509_STORE_add_cert(store.get(), cert.get());
    return store;
}

// What a TLS client does with the server's chain: path to a trusted root,
// purpose, then the name it connected to (a host name or an IP address).
bool verifies(X509_STORE* store, const ServerCertificate& server, const std::string& host) {
    auto chain = read_certificates(server.chain_pem);
    if (chain.empty())
        return false;
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (std::size_t i = 1; i < chain.size(); ++i)
        sk_X509_push(untrusted, chain[i].get());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    X509_STORE_CTX_init(ctx.get(), store, chain.front().get(), untrusted);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    sk_X509_free(untrusted);
    return ok;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TestCertificateAuthority, CaCertificateIsASelfSignedCa) {
    const TestCertificateAuthority ca;
    auto certs = read_certificates(ca.ca_pem());
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_EQ(X509_check_ca(certs[0].get()), 1);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(X509_get_pubkey(certs[0].get()));
    EXPECT_EQ(X509_verify(certs[0].get(), key.get()), 1);
    EXPECT_EQ(ca.ca_pem().find("PRIVATE KEY"), std::string::npos);
}

TEST(TestCertificateAuthority, ServerChainIsLeafThenCaAndKeyMatchesLeaf) {
    const TestCertificateAuthority ca;
    const auto& server = ca.server_certificate();
    auto chain = read_certificates(server.chain_pem);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(X509_check_ca(chain[0].get()), 0);
    EXPECT_EQ(X509_cmp(chain[1].get(), read_certificates(ca.ca_pem()).at(0).get()), 0);

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(server.key_pem.data(), static_cast<int>(server.key_pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(X509_check_private_key(chain[0].get(), key.get()), 1);
}

TEST(TestCertificateAuthority, ServerCertificateIsValidForLoopbackNamesOnly) {
    const TestCertificateAuthority ca;
    const Store store = store_trusting(ca.ca_pem());
    const std::string extras[] = {"api.test.example", "*.ws.test.example"};
    const ServerCertificate with_extras = ca.issue_server_certificate(extras);

    struct Case {
        const ServerCertificate* server;
        std::string host;
        bool valid;
    };
    const Case cases[] = {
        {&ca.server_certificate(), "localhost", true},
        {&ca.server_certificate(), "127.0.0.1", true},
        {&ca.server_certificate(), "::1", true},
        {&ca.server_certificate(), "127.0.0.2", false},
        {&ca.server_certificate(), "example.com", false},
        {&ca.server_certificate(), "api.test.example", false},
        {&with_extras, "localhost", true},
        {&with_extras, "::1", true},
        {&with_extras, "api.test.example", true},
        {&with_extras, "stream.ws.test.example", true},
        {&with_extras, "other.test.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + (c.server == &with_extras ? " (extra names)" : ""));
        EXPECT_EQ(verifies(store.get(), *c.server, c.host), c.valid);
    }
}

TEST(TestCertificateAuthority, AnotherCaDoesNotVouchForThisOne) {
    const TestCertificateAuthority ca;
    const TestCertificateAuthority stranger;
    EXPECT_NE(ca.ca_pem(), stranger.ca_pem());
    EXPECT_TRUE(verifies(store_trusting(ca.ca_pem()).get(), ca.server_certificate(), "localhost"));
    EXPECT_FALSE(verifies(store_trusting(stranger.ca_pem()).get(), ca.server_certificate(), "localhost"));
}

TEST(CaFile, HoldsOnlyTheCaCertificateAndIsRemovedWithTheObject) {
    const TestCertificateAuthority ca;
    std::filesystem::path path;
    {
        CaFile file = ca.write_ca_file();
        path = file.path();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(read_file(path), ca.ca_pem());
        const auto perms = std::filesystem::status(path).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);

        // Moving hands the file over; only the last owner removes it.
        CaFile moved = std::move(file);
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(file.path().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Code that trusts "the system roots" loads OpenSSL's default paths; the
// exported file makes it trust the test CA, and only while the file lives.
TEST(CaFile, ExportedFileIsPickedUpByDefaultVerifyPathsAndEnvIsRestored) {
    const TestCertificateAuthority ca;
    const auto default_store = [] {
        Store store(X509_STORE_new());
        X509_STORE_set_default_paths(store.get());
        return store;
    };
    const char* outer = std::getenv("SSL_CERT_FILE");
    const std::optional<std::string> saved = outer ? std::optional<std::string>(outer) : std::nullopt;

    const std::optional<std::string> previous_values[] = {std::nullopt, "/nonexistent/previous-bundle.pem"};
    for (const auto& previous : previous_values) {
        SCOPED_TRACE(previous.value_or("unset"));
        if (previous)
            ::setenv("SSL_CERT_FILE", previous->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");

        std::filesystem::path path;
        {
            const CaFile file = ca.export_as_ssl_cert_file();
            path = file.path();
            ASSERT_NE(std::getenv("SSL_CERT_FILE"), nullptr);
            EXPECT_EQ(path, std::getenv("SSL_CERT_FILE"));
            EXPECT_TRUE(verifies(default_store().get(), ca.server_certificate(), "localhost"));
        }
        const char* after = std::getenv("SSL_CERT_FILE");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, previous);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(verifies(default_store().get(), ca.server_certificate(), "localhost"));
    }

    if (saved)
        ::setenv("SSL_CERT_FILE", saved->c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");
}

} // namespace
