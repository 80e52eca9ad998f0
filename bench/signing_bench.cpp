// One HMAC-SHA256 signature of a Bybit order's pre-hash (timestamp, key,
// window and a 250-byte body), back to back and after the thread slept 3 ms
// (as the signer runs once per order, with other work in between), by the
// kit's key and, side by side, through copies of OpenSSL EVP digest contexts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <openssl/evp.h>

#include "kit/hmac_sha256.hpp"

namespace {

const std::string kSecret = "bench-secret-of-some-length";
const std::string kMessage = "1700000000000bench-api-key15000" + std::string(250, 'x');

struct CtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

// HMAC as two EVP contexts that absorbed the padded key, copied per signature.
class EvpKey {
public:
    explicit EvpKey(const std::string& secret) : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()) {
        unsigned char key[64] = {};
        secret.copy(reinterpret_cast<char*>(key), sizeof key);
        unsigned char pad[64];
        for (int i = 0; i < 64; ++i)
            pad[i] = key[i] ^ 0x36;
        EVP_DigestInit_ex(inner_.get(), EVP_sha256(), nullptr);
        EVP_DigestUpdate(inner_.get(), pad, sizeof pad);
        for (int i = 0; i < 64; ++i)
            pad[i] = key[i] ^ 0x5c;
        EVP_DigestInit_ex(outer_.get(), EVP_sha256(), nullptr);
        EVP_DigestUpdate(outer_.get(), pad, sizeof pad);
    }

    unsigned char sign(const std::string& message) const {
        unsigned char inner[32];
        unsigned char out[32];
        unsigned int length = 0;
        Ctx ctx(EVP_MD_CTX_new());
        EVP_MD_CTX_copy_ex(ctx.get(), inner_.get());
        EVP_DigestUpdate(ctx.get(), message.data(), message.size());
        EVP_DigestFinal_ex(ctx.get(), inner, &length);
        EVP_MD_CTX_copy_ex(ctx.get(), outer_.get());
        EVP_DigestUpdate(ctx.get(), inner, sizeof inner);
        EVP_DigestFinal_ex(ctx.get(), out, &length);
        return out[0];
    }

private:
    Ctx inner_;
    Ctx outer_;
};

template <typename Sign>
void timed(benchmark::State& state, Sign sign) {
    const auto pause = std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sign());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_Sign_KitKey(benchmark::State& state) {
    const vx_exchanges::kit::HmacSha256Key key(kSecret);
    timed(state, [&] { return key.sign(kMessage)[0]; });
}
BENCHMARK(BM_Sign_KitKey)->Arg(0)->Arg(3000)->UseManualTime()->Iterations(2000);

void BM_Sign_EvpContexts(benchmark::State& state) {
    const EvpKey key(kSecret);
    timed(state, [&] { return key.sign(kMessage); });
}
BENCHMARK(BM_Sign_EvpContexts)->Arg(0)->Arg(3000)->UseManualTime()->Iterations(2000);

} // namespace
