#include "vx_core/testing/test_certificate_authority.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vx_core::testing {
namespace {

namespace ssl = boost::asio::ssl;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct NameFree {
    void operator()(X509_NAME* name) const noexcept { X509_NAME_free(name); }
};
struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const noexcept { BN_free(bn); }
};
struct GeneralNamesFree {
    void operator()(GENERAL_NAMES* names) const noexcept { GENERAL_NAMES_free(names); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const noexcept { X509_EXTENSION_free(ext); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Name = std::unique_ptr<X509_NAME, NameFree>;

// Test setup has no way to go on without its certificates, so failures throw
// and the test reports them.
[[noreturn]] void fail(const char* what) {
    char detail[256] = "no OpenSSL error queued";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, detail, sizeof detail);
    ERR_clear_error();
    throw std::runtime_error(std::string("test CA: ") + what + ": " + detail);
}

void check(int result, const char* what) {
    if (result <= 0)
        fail(what);
}

Pkey make_key() {
    Pkey key(EVP_EC_gen("P-256"));
    if (!key)
        fail("EC key generation");
    return key;
}

Name make_name(const char* common_name) {
    Name name(X509_NAME_new());
    if (!name)
        fail("X509_NAME_new");
    const auto add = [&](const char* field, const char* value) {
        check(X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value),
                                         -1, -1, 0),
              "subject name");
    };
    add("O", "zorvane tests");
    add("CN", common_name);
    return name;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext)
        fail("certificate extension");
    check(X509_add_ext(cert, ext.get(), -1), "X509_add_ext");
}

// An unsigned certificate with a random serial, valid from an hour ago (clock
// skew) for a week. issuer == nullptr makes it self-issued.
Cert make_certificate(EVP_PKEY* key, const X509_NAME* subject, X509* issuer) {
    Cert cert(X509_new());
    if (!cert)
        fail("X509_new");
    check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");

    std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
    if (!serial)
        fail("BN_new");
    check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial number");
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        fail("serial number");

    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600))
        fail("validity");
    check(X509_set_subject_name(cert.get(), subject), "X509_set_subject_name");
    check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject), "X509_set_issuer_name");
    check(X509_set_pubkey(cert.get(), key), "X509_set_pubkey");
    return cert;
}

void sign(X509* cert, EVP_PKEY* issuer_key) {
    if (X509_sign(cert, issuer_key, EVP_sha256()) <= 0)
        fail("X509_sign");
}

void add_subject_alt_names(X509* cert, std::span<const std::string> dns_names) {
    std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(sk_GENERAL_NAME_new_null());
    if (!names)
        fail("GENERAL_NAMES");
    const auto push = [&](GENERAL_NAME* name) {
        if (!name || !sk_GENERAL_NAME_push(names.get(), name)) {
            GENERAL_NAME_free(name);
            fail("subject alternative name");
        }
    };
    for (const auto& dns : dns_names) {
        GENERAL_NAME* name = GENERAL_NAME_new();
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        if (!name || !text || !ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size()))) {
            ASN1_IA5STRING_free(text);
            GENERAL_NAME_free(name);
            fail("DNS name");
        }
        GENERAL_NAME_set0_value(name, GEN_DNS, text);
        push(name);
    }
    for (const char* ip : {"127.0.0.1", "::1"}) {
        ASN1_OCTET_STRING* address = a2i_IPADDRESS(ip);
        GENERAL_NAME* name = GENERAL_NAME_new();
        if (!address || !name) {
            ASN1_OCTET_STRING_free(address);
            GENERAL_NAME_free(name);
            fail("IP address");
        }
        GENERAL_NAME_set0_value(name, GEN_IPADD, address);
        push(name);
    }
    check(X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT), "subjectAltName");
}

std::string to_pem(X509* cert) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail("BIO_new");
    check(PEM_write_bio_X509(bio.get(), cert), "PEM_write_bio_X509");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string key_to_pem(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail("BIO_new");
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM_write_bio_PrivateKey");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

struct TestCertificateAuthority::Impl {
    Pkey key;
    Cert cert;
    std::string pem;
    ServerCertificate server;
};

TestCertificateAuthority::TestCertificateAuthority() : impl_(std::make_unique<Impl>()) {
    impl_->key = make_key();
    const Name name = make_name("zorvane test CA");
    impl_->cert = make_certificate(impl_->key.get(), name.get(), nullptr);
    X509* cert = impl_->cert.get();
    add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, cert, NID_subject_key_identifier, "hash");
    add_extension(cert, cert, NID_authority_key_identifier, "keyid:always");
    sign(cert, impl_->key.get());
    impl_->pem = to_pem(cert);
    impl_->server = issue_server_certificate();
}

TestCertificateAuthority::~TestCertificateAuthority() = default;
TestCertificateAuthority::TestCertificateAuthority(TestCertificateAuthority&&) noexcept = default;
TestCertificateAuthority& TestCertificateAuthority::operator=(TestCertificateAuthority&&) noexcept = default;

const std::string& TestCertificateAuthority::ca_pem() const noexcept { return impl_->pem; }

const ServerCertificate& TestCertificateAuthority::server_certificate() const noexcept { return impl_->server; }

ServerCertificate TestCertificateAuthority::issue_server_certificate(std::span<const std::string> extra_dns_names) const {
    const Pkey key = make_key();
    const Name name = make_name("localhost");
    Cert cert = make_certificate(key.get(), name.get(), impl_->cert.get());
    add_extension(cert.get(), impl_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), impl_->cert.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), impl_->cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), impl_->cert.get(), NID_subject_key_identifier, "hash");
    add_extension(cert.get(), impl_->cert.get(), NID_authority_key_identifier, "keyid:always");

    std::vector<std::string> dns_names{"localhost"};
    dns_names.insert(dns_names.end(), extra_dns_names.begin(), extra_dns_names.end());
    add_subject_alt_names(cert.get(), dns_names);
    sign(cert.get(), impl_->key.get());

    return ServerCertificate{to_pem(cert.get()) + impl_->pem, key_to_pem(key.get())};
}

ssl::context ServerCertificate::make_server_context() const {
    ssl::context context(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    context.use_certificate_chain(boost::asio::buffer(chain_pem));
    context.use_private_key(boost::asio::buffer(key_pem), ssl::context::pem);
    return context;
}

ssl::context TestCertificateAuthority::make_client_context(const std::string& host) const {
    ssl::context context(ssl::context::tls_client);
    add_ca_to(context);
    context.set_verify_mode(ssl::verify_peer);
    context.set_verify_callback(ssl::host_name_verification(host));
    return context;
}

void TestCertificateAuthority::add_ca_to(ssl::context& context) const {
    context.add_certificate_authority(boost::asio::buffer(impl_->pem));
}

CaFile TestCertificateAuthority::write_ca_file() const { return CaFile(impl_->pem, false); }

CaFile TestCertificateAuthority::export_as_ssl_cert_file() const { return CaFile(impl_->pem, true); }

CaFile::CaFile(const std::string& pem, bool export_env) {
    std::string name = (std::filesystem::temp_directory_path() / "zorvane-test-ca-XXXXXX.pem").string();
    // mkstemps creates the file 0600, so no other user reads or swaps it.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "test CA file");
    path_ = name;
    std::size_t written = 0;
    while (written < pem.size()) {
        const ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            std::filesystem::remove(path_);
            throw std::system_error(error, std::generic_category(), "test CA file");
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);

    if (export_env) {
        if (const char* previous = std::getenv("SSL_CERT_FILE"))
            previous_env_ = previous;
        ::setenv("SSL_CERT_FILE", path_.c_str(), 1);
        exported_ = true;
    }
}

CaFile::CaFile(CaFile&& other) noexcept
    : path_(std::move(other.path_)), exported_(other.exported_), previous_env_(std::move(other.previous_env_)) {
    other.path_.clear();
    other.exported_ = false;
}

CaFile& CaFile::operator=(CaFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        exported_ = other.exported_;
        previous_env_ = std::move(other.previous_env_);
        other.path_.clear();
        other.exported_ = false;
    }
    return *this;
}

CaFile::~CaFile() { release(); }

void CaFile::release() noexcept {
    if (exported_) {
        if (previous_env_)
            ::setenv("SSL_CERT_FILE", previous_env_->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
        exported_ = false;
    }
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        path_.clear();
    }
}

} // namespace vx_core::testing
