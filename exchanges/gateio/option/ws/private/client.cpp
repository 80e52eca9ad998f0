#include "gateio/option/ws/private/client.hpp"

#include "gateio/common/ws/private_client_impl.hpp"

namespace vx_exchanges::gateio::option::ws::private_::client {

boost::asio::awaitable<std::expected<models::ContractMap, vx_core::utils::Error>> Market::load_position_symbols(
    const RestClient& rest) {
    auto listed = co_await rest.get_listed_contracts();
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    models::ContractMap contracts;
    for (auto& contract : *listed) {
        std::string name = contract.name;
        contracts.insert_or_assign(std::move(name), std::move(contract));
    }
    co_return contracts;
}

} // namespace vx_exchanges::gateio::option::ws::private_::client

template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::option::ws::private_::client::Market>;
