#pragma once

// Bybit's copy-trading REST client (family V3, market BybitCopyTrade). Its
// construction is complete: signer, REST client, host, and the copy-trading
// symbol list from the shared cache or one request. Its order and account
// requests (the copy-trade subsystem) are not written yet and refuse.
// https://bybit-exchange.github.io/docs/v3/copytrade/symbol-list

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/v5_rest.hpp"
#include "bybit/copy_trade/rest/models.hpp"
#include "kit/pending_operations.hpp"
#include "kit/unified_rest_adapter.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::copy_trade::rest::client";
inline constexpr std::uint64_t kDefaultRecvWindow = 15000;

// The market of this client: V3, BybitCopyTrade, 15000 ms.
const v5::Market& market() noexcept;

class Client final : public kit::UnifiedRestAdapter<Client>,
                     public kit::PendingRestOperations<Client>,
                     public v5::ClientState<models::GetFuturesSymbolData> {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return ent::Exchange::BybitCopyTrade; }
    std::string debug_string() const override { return state_debug_string(); }

    // From memory; sends nothing.
    boost::asio::awaitable<Result<v5::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;

    explicit Client(v5::Parts<models::GetFuturesSymbolData> parts)
        : v5::ClientState<models::GetFuturesSymbolData>(std::move(parts)) {}
};

// GET /contract/v3/public/copytrading/symbol/list, no query.
boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::bybit::copy_trade::rest::client
