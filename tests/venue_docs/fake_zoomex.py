"""A fake Zoomex, written from Zoomex's public API documentation alone
(github.com/zoomexglobal/docs, docs/v3/*.mdx and docs/changelog/v3.md as of
2026-07-09). Zoomex's V3 "cloud" API is documented with the same shapes as
Bybit V5 under /cloud/trade/v3 on openapi.zoomex.com, so this fake reuses the
fake Bybit's book-keeping and changes what Zoomex documents differently:

- Hosts: openapi.zoomex.com / openapi-testnet.zoomex.com (REST),
  stream.zoomex.com / stream-testnet.zoomex.com (WSS); the private stream is
  /v3/private (docs/v3/websocket/wss-authentication.mdx), public /v5/public/*
  (the v3 public push went offline on 2025-09-23).
- Signature: X-BAPI-API-KEY, X-BAPI-SIGN, X-BAPI-TIMESTAMP,
  X-BAPI-RECV-WINDOW (X-BAPI-SIGN-TYPE 2 in the demo): HMAC_SHA256(secret,
  timestamp + key + recv_window + queryString | jsonBodyString), hex
  (docs/v3/intro.mdx). Stream auth: HMAC(secret, "GET/realtime" + expires).
- "Get Open Orders (real-time)" answers its list with keys that start with an
  upper-case letter (docs/v3/intro.mdx tip, docs/v3/order/open-order.mdx
  example: "OrderId", "OrderLinkId", "OrderStatus", "CumExecQty", ...).
- Since the UTA upgrade (changelog 2025-09-30, 2025-12-24) the trading
  account's balance is read with accountType=UNIFIED; the upgraded account has
  nothing left in a classic CONTRACT wallet. availableToWithdraw is deprecated
  for UNIFIED ("" as on Bybit).
- Instruments: the documented linear example verbatim plus minNotionalValue
  (2025-08-27) and offlineTime/tags (2026-03-30, 2026-07-01); an inverse
  BTCUSD in contracts (USD).
"""

from __future__ import annotations

import copy

from fake_bybit import FakeBybit, INVERSE_BTCUSD, Order, fmt

ZOOMEX_LINEAR = {
    "symbol": "BTCUSDT", "contractType": "LinearPerpetual", "status": "Trading", "baseCoin": "BTC",
    "quoteCoin": "USDT", "launchTime": "1585526400000", "deliveryTime": "0", "deliveryFeeRate": "",
    "priceScale": "2", "leverageFilter": {"minLeverage": "1", "maxLeverage": "100.00", "leverageStep": "0.01"},
    "priceFilter": {"minPrice": "0.50", "maxPrice": "999999.00", "tickSize": "0.50"},
    "lotSizeFilter": {"maxOrderQty": "100.000", "minOrderQty": "0.001", "qtyStep": "0.001",
                      "postOnlyMaxOrderQty": "1000.000", "maxMktOrderQty": "1000.000", "minNotionalValue": "5"},
    "unifiedMarginTrade": True, "fundingInterval": 480, "settleCoin": "USDT", "offlineTime": "0", "tags": ["new"],
}
ZOOMEX_INVERSE = copy.deepcopy(INVERSE_BTCUSD)
for k in ("symbolId", "copyTrading", "upperFundingRate", "lowerFundingRate", "isPreListing", "preListingInfo",
          "riskParameters", "symbolType"):
    ZOOMEX_INVERSE.pop(k, None)
ZOOMEX_INVERSE.update(offlineTime="0", tags=[])


def _pascal(key: str) -> str:
    return key[:1].upper() + key[1:]


class FakeZoomex(FakeBybit):
    PREFIX = "/cloud/trade/v3"
    REST_HOSTS = ["openapi.zoomex.com", "openapi-testnet.zoomex.com"]
    STREAM_HOSTS = ["stream.zoomex.com", "stream-testnet.zoomex.com"]
    PRIVATE_PATH = "/v3/private"
    PUBLIC_PATH = "/v5/public/"
    INSTRUMENTS = {"linear": [ZOOMEX_LINEAR], "inverse": [ZOOMEX_INVERSE]}
    EXTRA_LINEAR = 0

    def _realtime_json(self, order: Order) -> dict:
        # Documented example keys, upper-case first letter.
        keep = ("orderId", "orderLinkId", "symbol", "price", "qty", "side", "isLeverage", "positionIdx",
                "orderStatus", "cancelType", "rejectReason", "avgPrice", "leavesQty", "leavesValue", "cumExecQty",
                "cumExecValue", "cumExecFee", "timeInForce", "orderType", "stopOrderType", "orderIv", "triggerPrice",
                "takeProfit", "stopLoss", "tpTriggerBy", "slTriggerBy", "triggerDirection", "triggerBy",
                "lastPriceOnCreated", "reduceOnly", "closeOnTrigger", "tpslMode", "tpLimitPrice", "slLimitPrice",
                "placeType", "createdTime", "updatedTime")
        row = self._order_json(order)
        if row["avgPrice"] == "":
            row["avgPrice"] = "0"
        return {_pascal(k): row[k] for k in keep}

    def _order_json(self, o: Order) -> dict:
        row = super()._order_json(o)
        for k in ("parentOrderLinkId", "brokerOrderPrice", "closedPnl", "feeCurrency", "ocoTriggerBy", "marketUnit",
                  "slippageToleranceType", "slippageTolerance", "basePrice", "smpType", "smpGroup", "smpOrderId",
                  "cumFeeDetail", "rpiTakerAccess", "rpiMatchedQty", "createType"):
            row.pop(k, None)
        return row

    async def _wallet_balance(self, q):
        account = q.get("accountType")
        if account == "CONTRACT":
            # The account was upgraded to the trading account (UTA): its classic wallet is empty.
            self._violation("wallet-balance asked with accountType=CONTRACT on an upgraded (UNIFIED) account")
            return self._reply({"list": [{"accountType": "CONTRACT", "accountIMRate": "", "accountMMRate": "",
                                          "totalEquity": "0", "totalWalletBalance": "0", "totalMarginBalance": "0",
                                          "totalAvailableBalance": "0", "totalInitialMargin": "0",
                                          "totalMaintenanceMargin": "0", "coin": []}]})
        if account != "UNIFIED":
            return self._reply({}, 10001, "accountType invalid")
        coins = [c for c in self.wallet if not q.get("coin") or c in q["coin"].split(",")]
        return self._reply({"list": [self._wallet_json(coins)]})
