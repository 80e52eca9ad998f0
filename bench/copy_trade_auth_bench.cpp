// The copy-trade server's bearer-token check, the work behind every follower
// request that carries a token: a valid RS256 token, and a forged one (a
// wrong signature), which anyone can send. CPU time is the whole process's,
// so with several threads it shows what contention inside the check costs.
//
//   build/dev/bench/copy_trade_auth_bench --benchmark_filter=. --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "auth.hpp"

namespace {

using zorvane::server::detail::bearer_checker;

std::string base64url(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (auto& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

struct Tokens {
    std::string valid;
    std::string forged;
};

// A fresh 2048-bit key in the settings and two tokens: one it signed, one
// with the last signature byte changed.
const Tokens& tokens() {
    static const Tokens made = [] {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("RSA key generation failed");
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        setenv("AUTH0_PUBLIC_KEY", std::string(data, static_cast<std::size_t>(size)).c_str(), 1);
        setenv("AUTH0_DOMAIN", "tenant.example.com", 1);

        const auto now = std::time(nullptr);
        const std::string header = base64url(R"({"alg":"RS256","typ":"JWT"})");
        const std::string payload = base64url(fmt::format(
            R"({{"iss":"https://tenant.example.com/","aud":["https://copy.example.com"],"sub":"auth0|1",)"
            R"("email":"one@example.com","azp":"client-1","exp":{},"iat":{},"scope":"openid profile email"}})",
            now + 86400, now));
        const std::string signing = header + "." + payload;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(signing.data()),
                       signing.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signing.data()), signing.size());
        Tokens out;
        out.valid = signing + "." + base64url(signature);
        signature.back() = static_cast<char>(signature.back() ^ 1);
        out.forged = signing + "." + base64url(signature);
        if (!bearer_checker(out.valid, std::chrono::system_clock::now()) ||
            bearer_checker(out.forged, std::chrono::system_clock::now()))
            throw std::runtime_error("the tokens are not checked as made");
        return out;
    }();
    return made;
}

void check(benchmark::State& state, const std::string& token, bool accepted) {
    for (auto _ : state) {
        auto user = bearer_checker(token, std::chrono::system_clock::now());
        if (user.has_value() != accepted)
            state.SkipWithError("unexpected outcome");
        benchmark::DoNotOptimize(user);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ValidToken(benchmark::State& state) { check(state, tokens().valid, true); }
void BM_ForgedToken(benchmark::State& state) { check(state, tokens().forged, false); }

// One thread, and eight at once as with eight keep-alive clients.
BENCHMARK(BM_ValidToken)->MeasureProcessCPUTime()->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_ForgedToken)->MeasureProcessCPUTime()->UseRealTime()->Threads(1)->Threads(8);

} // namespace
