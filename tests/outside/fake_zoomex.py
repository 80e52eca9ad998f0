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


# docs-legacy (2023-07-05), futuresV2/inverse_perpetual/_market_data.md, "Query Symbol" example (BTCUSD, BTCUSDT).
LEGACY_SYMBOLS = [
    {"name": "BTCUSD", "alias": "BTCUSD", "status": "Trading", "base_currency": "BTC", "quote_currency": "USD",
     "price_scale": 2, "taker_fee": "0.00075", "maker_fee": "-0.00025", "funding_interval": 480,
     "leverage_filter": {"min_leverage": 1, "max_leverage": 100, "leverage_step": "0.01"},
     "price_filter": {"min_price": "0.5", "max_price": "999999.5", "tick_size": "0.5"},
     "lot_size_filter": {"max_trading_qty": 1000000, "min_trading_qty": 1, "qty_step": 1,
                         "post_only_max_trading_qty": "5000000"}},
    {"name": "BTCUSDT", "alias": "BTCUSDT", "status": "Trading", "base_currency": "BTC", "quote_currency": "USDT",
     "price_scale": 2, "taker_fee": "0.00075", "maker_fee": "-0.00025", "funding_interval": 480,
     "leverage_filter": {"min_leverage": 1, "max_leverage": 100, "leverage_step": "0.01"},
     "price_filter": {"min_price": "0.5", "max_price": "999999.5", "tick_size": "0.5"},
     "lot_size_filter": {"max_trading_qty": 100, "min_trading_qty": 0.001, "qty_step": 0.001,
                         "post_only_max_trading_qty": "500"}},
]


def _redact_body(raw: str) -> str:
    import json
    try:
        body = json.loads(raw)
    except ValueError:
        return "<not JSON>"
    for key in ("api_key", "sign"):
        if key in body:
            body[key] = f"<{len(str(body[key]))} chars>"
    return json.dumps(body)


class LegacyZoomex(FakeZoomex):
    legacy_rate_fields = True
    legacy_create_error: tuple[int, str] | None = None

    def reset_more(self) -> None:
        self.legacy_rate_fields = True
        self.legacy_create_error = None

    """For exploration only: FakeZoomex that also answers the two legacy V1 endpoints the engine asks
    at connect, in the shapes of zoomexglobal/docs-legacy (2023), which today's documentation no longer
    carries. Legacy signing: the parameters in alphabetical order as a query string, HMAC_SHA256 hex in
    `sign` (locales/en.yml auth_para_construct*). Every other legacy path stays refused and recorded."""

    legacy_rate_fields = True
    legacy_create_error: tuple[int, str] | None = None

    def reset_more(self) -> None:
        self.legacy_rate_fields = True
        self.legacy_create_error = None

    async def _rest(self, request):
        from aiohttp import web
        path = request.path
        if path == "/private/v1/order/create/usdt" and self.legacy_create_error is not None:
            import time as _time
            raw = (await request.read()).decode()
            self.requests.append({"t": _time.time(), "method": request.method, "path": path, "legacy": True,
                                  "query": "", "body": _redact_body(raw), "env": None})
            self.tolerated.append(f"legacy V1 endpoint asked: {request.method} {path}")
            code, msg = self.legacy_create_error
            return web.json_response({"ret_code": code, "ret_msg": msg, "ext_code": "", "ext_info": "",
                                      "result": None, "time_now": f"{_time.time():.6f}", "rate_limit_status": 99,
                                      "rate_limit_reset_ms": int(_time.time() * 1000), "rate_limit": 100})
        if path not in ("/public/v1/symbols", "/private/v1/asset/wallet/balance"):
            return await super()._rest(request)
        from fake_bybit import _redact_query
        import time as _time
        query = request.query_string
        self.requests.append({"t": _time.time(), "method": request.method, "path": path, "legacy": True,
                              "query": _redact_query(query), "body": "", "env": None})
        self.tolerated.append(f"legacy V1 endpoint asked: {request.method} {path}")
        if path == "/public/v1/symbols":
            body = {"ret_code": 0, "ret_msg": "OK", "ext_code": "", "ext_info": "", "result": LEGACY_SYMBOLS,
                    "time_now": f"{_time.time():.6f}"}
            if self.legacy_rate_fields:
                # Not in the documented example of this public endpoint; the engine insists on them.
                body.update(rate_limit_status=119, rate_limit_reset_ms=int(_time.time() * 1000), rate_limit=120)
            return web.json_response(body)
        params = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
        sign = params.pop("sign", "")
        from common import hmac_hex
        text = "&".join(f"{k}={params[k]}" for k in sorted(params))
        if params.get("api_key") != self.api_key or hmac_hex(self.api_secret, text) != sign:
            self._violation("legacy wallet balance: bad key or signature")
            return web.json_response({"ret_code": 10004, "ret_msg": "error sign!", "result": None})
        coins = [params["coin"]] if params.get("coin") else list(self.wallet)
        result = {coin: {"equity": self.wallet.get(coin, 0.0), "available_balance": self.wallet.get(coin, 0.0),
                         "used_margin": 0, "order_margin": 0, "position_margin": 0, "occ_closing_fee": 0,
                         "occ_funding_fee": 0, "wallet_balance": self.wallet.get(coin, 0.0), "realised_pnl": 0,
                         "unrealised_pnl": 0, "cum_realised_pnl": 0, "given_cash": 0, "service_cash": 0}
                  for coin in coins}
        body = {"ret_code": 0, "ret_msg": "OK", "ext_code": "", "ext_info": "", "result": result,
                "time_now": f"{_time.time():.6f}", "rate_limit_status": 98, "rate_limit_reset_ms": 0,
                "rate_limit": 100}
        return web.json_response(body)
