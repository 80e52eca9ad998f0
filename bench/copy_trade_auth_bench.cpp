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

#include "auth.hpp"
#include "support/rs256_tokens.hpp"

namespace {

using zorvane::server::detail::bearer_checker;

struct Tokens {
    std::string valid;
    std::string forged;
};

// A fresh 2048-bit key in the settings and two tokens: one it signed, one
// with its signature changed.
const Tokens& tokens() {
    static const Tokens made = [] {
        const zorvane::testing::Rs256Signer signer;
        setenv("AUTH0_PUBLIC_KEY", signer.public_pem().c_str(), 1);
        setenv("AUTH0_DOMAIN", "tenant.example.com", 1);
        const auto now = std::time(nullptr);
        const std::string valid = signer.sign(
            R"({"alg":"RS256","typ":"JWT"})",
            fmt::format(R"({{"iss":"https://tenant.example.com/","aud":["https://copy.example.com"],"sub":"auth0|1",)"
                        R"("email":"one@example.com","azp":"client-1","exp":{},"iat":{},"scope":"openid profile email"}})",
                        now + 86400, now));
        Tokens out;
        out.valid = valid;
        // A character inside the signature changed: it no longer verifies.
        out.forged = valid;
        auto& changed = out.forged[out.forged.size() - 10];
        changed = changed == 'A' ? 'B' : 'A';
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
