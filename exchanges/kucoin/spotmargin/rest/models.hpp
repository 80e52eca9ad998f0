#pragma once

// KuCoin spot margin reads the spot records: its high-frequency order
// family answers with the same shapes.
// https://www.kucoin.com/docs-new/api-3470204
// https://www.kucoin.com/docs-new/api-3470195

#include "kucoin/spot/rest/models.hpp"

namespace vx_exchanges::kucoin::spotmargin::rest::models {

using spot::rest::models::ActiveSymbols;
using spot::rest::models::CancelOrderResult;
using spot::rest::models::CreateOrderResult;
using spot::rest::models::GetBalanceResult;
using spot::rest::models::GetOrderResult;
using spot::rest::models::OrderBookSnapshot;
using spot::rest::models::Resp;
using spot::rest::models::Response;
using spot::rest::models::SymbolInfoResult;

} // namespace vx_exchanges::kucoin::spotmargin::rest::models
