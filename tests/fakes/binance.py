"""A fake Binance spot and cross-margin REST interface, written from Binance's
public API documentation (https://developers.binance.com/docs/binance-spot-api-docs/rest-api
and https://developers.binance.com/docs/margin_trading), not from the
connector it tests.

Authentication as Binance documents it: the API key travels in the
X-MBX-APIKEY header; a SIGNED request (TRADE, USER_DATA) carries "timestamp"
and "signature", the HMAC-SHA256 (hex) under the account's secret of the
query string as sent without its "signature" pair, followed by the request
body. The fake recomputes every signature itself and refuses a bad request
with Binance's own error body {"code": ..., "msg": ...}:
  -2014 no or malformed API key, -2015 unknown key, -1022 wrong signature,
  -1102 no timestamp, -1021 timestamp outside the receive window.
USER_STREAM routes (the futures listen keys) take the key alone; cross
margin's listen token (POST /sapi/v1/userListenToken) is signed.

Spot and cross margin as Binance runs them since 2026-02-20: the listen-key
endpoints (POST/PUT/DELETE /api/v3/userDataStream, /sapi/v1/userDataStream)
are retired and answer 404; the account's events come through the WebSocket
API ("/ws-api/v3", tests/fakes/binance_streams.py). Balances come from
GET /api/v3/account, which the Spot Test Network serves too (the capital
configuration under /sapi stays for cross margin).

State: the spot exchange information of tests/fakes/data/binance, the open
orders of the spot and the cross-margin account (LIMIT orders rest, MARKET
orders fill at once), the account's coins (as the capital configuration,
the spot account and the cross-margin account show them), and each account's
trades (GET /api/v3/myTrades, /sapi/v1/margin/myTrades). Every trade pays the
account's commission rate (0.1 % unless set) in the asset it received, as
Binance charges when BNB does not pay: a buy's in the base asset, a sell's in
the quote asset; the fill's execution report and the FULL reply's "fills"
tell it. A spot trade moves the spot coins, fee included, and a spot MARKET
order that would give more than the account holds is refused (-2010).

The USD-M (/fapi, https://developers.binance.com/docs/derivatives/usds-margined-futures)
and COIN-M (/dapi, https://developers.binance.com/docs/derivatives/coin-margined-futures)
futures interfaces: their exchange information (tests/fakes/data/binance),
orders (LIMIT orders rest, MARKET orders fill at the mark price and move the
position), positions per contract and side (one-way BOTH, or LONG and SHORT
in hedge mode), the account's position mode (dualSidePosition, GET and POST
/fapi/v1/positionSide/dual and /dapi/v1/positionSide/dual), which USD-M and
COIN-M share since COIN-M's migration of 2026-06-30 and to which every new
order and algo order of either market is held as Binance holds it: in hedge
mode an order without positionSide LONG or SHORT is refused (-4061), and so
is one with reduceOnly (-1106); one way, an order naming LONG or SHORT
(-4061). The futures account, the premium index with the funding
rate, depth snapshots and listen keys. COIN-M quantities are contracts of
the contract's size in USD, and a COIN-M fill is settled in the contract's
margin asset as Binance counts it: the commission (the futures rate, 0.05 %
unless set) of what the fill is worth in it, contracts x contractSize /
price, and the realised profit of the part that closes a position,
contracts x contractSize x (1 / entry - 1 / price) for a long (a short the
negative), both on that coin of the account (no margin is set aside).

The options interface (/eapi) lives in tests/fakes/binance_options.py, the
queries of one order (and the scripted fills: fill_order, trigger_algo) in
tests/fakes/binance_queries.py.

Run as a process:  python -m tests.fakes.binance --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": "secret"}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "set_spot_test_network", "value": true}   /sapi paths answer the Spot Test Network's HTML 404
  {"cmd": "set_fee_rate", "value": "0.001"}        the spot and margin commission rate
  {"cmd": "set_futures_fee_rate", "value": "0.0005"}  the COIN-M commission rate
  {"cmd": "coins"}                   the account's coins
  {"cmd": "open_orders"}             the resting orders of both accounts
  {"cmd": "algo_orders"}             the futures conditional orders waiting in the Algo Order API
                                     (each names its market, USD-M or COIN-M, under "_market")
  {"cmd": "listen_keys"}             the futures listen keys handed out and alive
  {"cmd": "listen_tokens"}           the margin listen tokens handed out
  {"cmd": "set_hedge_mode", "value": true}   the account's position mode, both futures markets' (a "market"
                                             key is taken and changes nothing: the two share one mode)
  {"cmd": "set_positions", "market": "usdm", "positions": [{"symbol": .., "positionSide": .., "positionAmt": ..,
                                                            "entryPrice": ..}]}
Faults (script entries) in Binance's terms, besides the harness's own:
  {"code": -1003, "msg": ".."}       Binance's error body, HTTP 400 unless "status" is given
  {"status": 429} / {"status": 418}  a rate-limit or ban answer with Binance's body
"""

from __future__ import annotations

import copy
import hashlib
import hmac
import itertools
import json
import secrets
from decimal import ROUND_DOWN, Decimal
from pathlib import Path

from aiohttp import web

from tests.fakes.binance_common import MESSAGES, BinanceError, decimal_of, moved, now_ms, plain  # noqa: F401
from tests.fakes.binance_options import OptionsMixin
from tests.fakes.binance_queries import QueriesMixin
from tests.fakes.binance_streams import FIRST_UPDATE_ID, StreamsMixin
from tests.fakes.harness import SIGNATURE_OK, FakeServer, Venue, run_process

DATA = Path(__file__).parent / "data" / "binance"

DEFAULT_ACCOUNTS = {"test-key": "test-secret", "": ""}
MAX_RECV_WINDOW = 60_000
BOOK_MID = {"BTCUSDT": Decimal("30000"), "ETHUSDT": Decimal("2000"), "ETHBTC": Decimal("0.05"),
            "OLDUSDT": Decimal("1"), "BTCUSDT_250328": Decimal("30500"), "BTCUSD_PERP": Decimal("30000"),
            "ETHUSD_PERP": Decimal("2000"), "BTCUSD_250328": Decimal("30500")}

# The futures markets: USD-M under /fapi, COIN-M under /dapi.
FUTURES = {
    "usdm": {"prefix": "/fapi", "info": "futures_usdm_exchange_info.json", "margin": "USDT"},
    "coinm": {"prefix": "/dapi", "info": "futures_coinm_exchange_info.json", "margin": None},
}
# Spot and margin order types with the parameters each needs besides the
# quantity; any of these a type does not list it refuses.
SPOT_ORDER_PARAMS = {
    "LIMIT": ("price", "timeInForce"), "MARKET": (), "LIMIT_MAKER": ("price",), "STOP_LOSS": ("stopPrice",),
    "TAKE_PROFIT": ("stopPrice",), "STOP_LOSS_LIMIT": ("price", "stopPrice", "timeInForce"),
    "TAKE_PROFIT_LIMIT": ("price", "stopPrice", "timeInForce"),
}
CONDITIONAL_ORDER_TYPES = ("STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET")
FUTURES_ORDER_TYPES = ("LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET",
                       "TRAILING_STOP_MARKET")

class FakeBinance(StreamsMixin, OptionsMixin, QueriesMixin, Venue):
    name = "binance"
    error_keys = ("code",)
    error_status = 400

    def __init__(self) -> None:
        self.accounts: dict[str, str] = dict(DEFAULT_ACCOUNTS)
        self.check_timestamps = True
        self.reset()

    # --- state ---------------------------------------------------------

    def reset(self) -> None:
        self.spot_test_network = False
        self.exchange_info = json.loads((DATA / "exchange_info.json").read_text())
        self.orders: dict[str, list[dict]] = {"spot": [], "margin": []}  # resting, oldest first
        self.ids = itertools.count(1000)
        self.listen_keys: dict[str, str] = {}  # listen key -> market
        self.listen_tokens: dict[str, dict] = {}  # margin listen token -> its account, market and expiry
        self.futures_info = {m: json.loads((DATA / spec["info"]).read_text()) for m, spec in FUTURES.items()}
        self.futures_orders: dict[str, list[dict]] = {m: [] for m in FUTURES}
        self.algo_orders: list[dict] = []  # both futures markets' conditional orders, oldest first
        # dualSidePosition: one setting for USD-M and COIN-M since 2026-06-30.
        self.hedge_mode = False
        # (symbol, position side) -> {"amount": Decimal, "entry": Decimal}
        self.positions: dict[str, dict[tuple[str, str], dict]] = {m: {} for m in FUTURES}
        self.coins = [self.coin("USDT", "10000", "0"), self.coin("BTC", "0.5", "0.1"), self.coin("ETH", "3", "0")]
        # The spot and margin accounts' commission rate, maker and taker alike
        # (GET /api/v3/account tells it in basis points).
        self.fee_rate = Decimal("0.001")
        self.futures_fee_rate = Decimal("0.0005")
        self.reset_options(DATA)
        self.reset_streams()
        self.reset_queries()

    @staticmethod
    def coin(name: str, free: str, locked: str) -> dict:
        return {"coin": name, "depositAllEnable": True, "free": free, "freeze": "0", "ipoable": "0", "ipoing": "0",
                "isLegalMoney": False, "locked": locked, "name": name, "withdrawAllEnable": True,
                "trading": True,
                "networkList": [{
                    # "depositDesc" and "withdrawDesc" come only while depositing or withdrawing is off.
                    "addressRegex": "^[0-9a-zA-Z]{26,35}$", "coin": name, "depositEnable": True,
                    "isDefault": True, "memoRegex": "", "minConfirm": 1, "name": name, "network": name,
                    "resetAddressStatus": False, "specialTips": None, "unLockConfirm": 2,
                    "withdrawEnable": True, "withdrawFee": "0.0005",
                    "withdrawIntegerMultiple": "0.00000001", "withdrawMax": "9000", "withdrawMin": "0.001",
                    "sameAddress": False, "estimatedArrivalTime": 25, "busy": False, "contractAddressUrl": "",
                    "contractAddress": ""}]}

    @staticmethod
    def mark_of(market: str, symbol: str) -> Decimal:
        return BOOK_MID.get(symbol, Decimal(100))

    def symbol(self, name: str) -> dict | None:
        for item in self.exchange_info["symbols"]:
            if item["symbol"] == name:
                return item
        return None

    def command(self, cmd: dict) -> dict:
        if (lagged := self.query_lag_command(cmd)) is not None:
            return lagged
        name = cmd.get("cmd")
        if name == "set_accounts":
            self.accounts = dict(cmd["accounts"])
            return {}
        if name == "set_check_timestamps":
            self.check_timestamps = bool(cmd["value"])
            return {}
        if name == "set_spot_test_network":
            self.spot_test_network = bool(cmd["value"])
            return {}
        if name == "set_fee_rate":
            self.fee_rate = Decimal(cmd["value"])
            return {}
        if name == "set_futures_fee_rate":
            self.futures_fee_rate = Decimal(cmd["value"])
            return {}
        if name == "coins":
            return {"coins": self.coins}
        if name == "open_orders":
            return {"orders": self.orders}
        if name == "listen_keys":
            return {"listen_keys": self.listen_keys}
        if name == "listen_tokens":
            return {"listen_tokens": self.listen_tokens}
        if name == "set_hedge_mode":
            self.hedge_mode = bool(cmd["value"])
            return {}
        if name == "set_positions":
            self.positions[cmd["market"]] = {
                (p["symbol"], p["positionSide"]): {"amount": Decimal(p["positionAmt"]),
                                                   "entry": Decimal(p["entryPrice"])}
                for p in cmd["positions"]}
            return {}
        if name == "futures_orders":
            return {"orders": self.futures_orders}
        if name == "algo_orders":
            return {"orders": self.algo_orders}
        answer = self.options_command(cmd)
        if answer is not None:
            return answer
        answer = self.queries_command(cmd)
        if answer is not None:
            return answer
        answer = self.streams_command(cmd)
        if answer is not None:
            return answer
        raise KeyError(f"unknown command {name!r}")

    # --- errors --------------------------------------------------------

    def error_body(self, fault: dict) -> dict:
        status = int(fault.get("status", self.error_status))
        default = -1003 if status in (418, 429) else -1000
        code = int(fault.get("code", default))
        msg = fault.get("msg")
        if msg is None:
            msg = "Way too much request weight used; IP banned until 1700000000000." if status == 418 else \
                MESSAGES.get(code, "An unknown error occurred while processing the request.")
        return {"code": code, "msg": str(msg)}

    @staticmethod
    def refuse(error: BinanceError) -> web.Response:
        return web.json_response({"code": error.code, "msg": error.msg}, status=error.status)

    # --- authentication ------------------------------------------------

    @staticmethod
    def signed_payload(request: web.Request, body: str) -> tuple[str, str | None]:
        """The text Binance signs (the query without its signature pair, then
        the body) and the signature sent, if any."""
        pairs = request.rel_url.raw_query_string.split("&") if request.rel_url.raw_query_string else []
        kept = [p for p in pairs if not p.startswith("signature=")]
        sent = [p[len("signature="):] for p in pairs if p.startswith("signature=")]
        return "&".join(kept) + body, (sent[-1] if sent else None)

    def verify(self, request: web.Request, body: str) -> bool | None:
        payload, signature = self.signed_payload(request, body)
        if signature is None:
            return None
        secret = self.accounts.get(request.headers.get("X-MBX-APIKEY", "\0"))
        if secret is None:
            return None  # no account to check against: refused as an unknown key
        expected = hmac.new(secret.encode(), payload.encode(), hashlib.sha256).hexdigest()
        return hmac.compare_digest(expected, signature.lower())

    def api_key(self, request: web.Request) -> str:
        key = request.headers.get("X-MBX-APIKEY")
        if key is None or any(not c.isprintable() for c in key):
            raise BinanceError(-2014, status=401)
        if key not in self.accounts:
            raise BinanceError(-2015, status=401)
        return key

    def signed(self, request: web.Request) -> None:
        """The checks of a SIGNED (TRADE, USER_DATA) request, in Binance's order."""
        self.api_key(request)
        query = request.query
        if request[SIGNATURE_OK] is None:
            raise BinanceError(-1102, "Mandatory parameter 'signature' was not sent, was empty/null, or malformed.")
        if request[SIGNATURE_OK] is False:
            raise BinanceError(-1022)
        stamp = query.get("timestamp", "")
        if not stamp.isdigit():
            raise BinanceError(-1102, "Mandatory parameter 'timestamp' was not sent, was empty/null, or malformed.")
        window = query.get("recvWindow", "5000")
        if not window.isdigit() or int(window) > MAX_RECV_WINDOW:
            raise BinanceError(-1131 if window.isdigit() else -1100,
                               "recvWindow must be less than 60000" if window.isdigit() else None)
        if self.check_timestamps:
            server = now_ms()
            if not (int(stamp) < server + 1000 and server - int(stamp) <= int(window)):
                raise BinanceError(-1021)

    # --- routes --------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        add("GET", "/api/v3/exchangeInfo", self.wrap(self.exchange_information))
        add("GET", "/api/v3/depth", self.wrap(self.depth))
        add("GET", "/sapi/v1/capital/config/getall", self.wrap(self.all_coins))
        add("GET", "/api/v3/account", self.wrap(self.spot_account))
        add("GET", "/sapi/v1/margin/account", self.wrap(self.margin_account))
        for market, prefix in (("spot", "/api/v3"), ("margin", "/sapi/v1/margin")):
            add("POST", f"{prefix}/order", self.wrap(self.new_order, market))
            add("DELETE", f"{prefix}/order", self.wrap(self.cancel_order, market))
            add("GET", f"{prefix}/openOrders", self.wrap(self.open_orders, market))
            add("DELETE", f"{prefix}/openOrders", self.wrap(self.cancel_open_orders, market))
        # The spot and margin listen-key endpoints are retired (not routed: 404).
        add("POST", "/sapi/v1/userListenToken", self.wrap(self.listen_token_create))

        for market, spec in FUTURES.items():
            prefix = spec["prefix"]
            add("GET", f"{prefix}/v1/exchangeInfo", self.wrap(self.futures_exchange_information, market))
            add("GET", f"{prefix}/v1/depth", self.wrap(self.futures_depth, market))
            add("GET", f"{prefix}/v1/premiumIndex", self.wrap(self.premium_index, market))
            add("POST", f"{prefix}/v1/order", self.wrap(self.futures_new_order, market))
            add("DELETE", f"{prefix}/v1/order", self.wrap(self.futures_cancel_order, market))
            add("GET", f"{prefix}/v1/openOrders", self.wrap(self.futures_open_orders, market))
            add("DELETE", f"{prefix}/v1/allOpenOrders", self.wrap(self.futures_cancel_all, market))
            add("GET", f"{prefix}/v1/positionSide/dual", self.wrap(self.position_mode, market))
            add("POST", f"{prefix}/v1/positionSide/dual", self.wrap(self.change_position_mode, market))
            add("POST", f"{prefix}/v1/listenKey", self.wrap(self.listen_key_create, market))
            add("PUT", f"{prefix}/v1/listenKey", self.wrap(self.futures_listen_key_keep_alive, market))
            add("DELETE", f"{prefix}/v1/listenKey", self.wrap(self.futures_listen_key_close, market))
            # Conditional orders live in the Algo Order API (USD-M since
            # 2025-12-09, COIN-M since 2026-06-30). COIN-M's migration notice
            # names no cancel of every algo order (not routed: 404).
            add("POST", f"{prefix}/v1/algoOrder", self.wrap(self.algo_new_order, market))
            add("DELETE", f"{prefix}/v1/algoOrder", self.wrap(self.algo_cancel_order, market))
            add("GET", f"{prefix}/v1/openAlgoOrders", self.wrap(self.algo_open_orders, market))
            if market == "usdm":
                add("DELETE", f"{prefix}/v1/algoOpenOrders", self.wrap(self.algo_cancel_all, market))
        add("GET", "/fapi/v2/positionRisk", self.wrap(self.position_risk, "usdm"))
        add("GET", "/dapi/v1/positionRisk", self.wrap(self.position_risk, "coinm"))
        add("GET", "/fapi/v2/account", self.wrap(self.usdm_account))
        add("GET", "/dapi/v1/account", self.wrap(self.coinm_account))
        self.add_option_routes(app)
        self.add_query_routes(app)
        self.add_stream_routes(app)

    def wrap(self, handler, *args):
        async def route(request: web.Request) -> web.StreamResponse:
            try:
                reply = handler(request, *args)
                return reply if isinstance(reply, web.Response) else web.json_response(reply)
            except BinanceError as error:
                return self.refuse(error)
        return route

    # GET /api/v3/exchangeInfo (NONE)
    def exchange_information(self, request: web.Request) -> dict:
        info = copy.deepcopy(self.exchange_info)
        info["serverTime"] = now_ms()
        if "symbol" in request.query:
            found = self.symbol(request.query["symbol"])
            if found is None:
                raise BinanceError(-1121)
            info["symbols"] = [found]
        return info

    # GET /api/v3/depth (NONE)
    def depth(self, request: web.Request) -> dict:
        symbol = request.query.get("symbol")
        if symbol is None:
            raise BinanceError(-1102, "Mandatory parameter 'symbol' was not sent, was empty/null, or malformed.")
        if self.symbol(symbol) is None:
            raise BinanceError(-1121)
        limit_text = request.query.get("limit", "100")
        if not limit_text.isdigit() or not 1 <= int(limit_text) <= 5000:
            raise BinanceError(-1100, "Illegal characters found in parameter 'limit'; legal range is '^[0-9]{1,20}$'.")
        limit = int(limit_text)
        mid = BOOK_MID.get(symbol, Decimal(100))
        step = mid / 10000
        bids = [[plain(mid - step * (i + 1)), plain(Decimal("0.5") + i)] for i in range(limit)]
        asks = [[plain(mid + step * (i + 1)), plain(Decimal("0.25") + i)] for i in range(limit)]
        return {"lastUpdateId": self.book_update_id("spot", symbol, FIRST_UPDATE_ID + len(self.orders["spot"])),
                "bids": bids, "asks": asks}

    def sapi_served(self) -> web.Response | None:
        """The Spot Test Network serves only the /api endpoints: a /sapi path
        gets its HTML 404 page."""
        if not self.spot_test_network:
            return None
        return web.Response(status=404, text="<html><body><h2>404 Not found</h2></body></html>",
                            content_type="text/html")

    # GET /sapi/v1/capital/config/getall (USER_DATA)
    def all_coins(self, request: web.Request) -> list:
        if (missing := self.sapi_served()) is not None:
            return missing
        self.signed(request)
        return copy.deepcopy(self.coins)

    # GET /api/v3/account (USER_DATA)
    def spot_account(self, request: web.Request) -> dict:
        self.signed(request)
        bps = int(self.fee_rate * 10000)
        return {"makerCommission": bps, "takerCommission": bps, "buyerCommission": 0, "sellerCommission": 0,
                "canTrade": True, "canWithdraw": True, "canDeposit": True, "brokered": False,
                "requireSelfTradePrevention": False, "preventSor": False, "updateTime": now_ms(),
                "accountType": "SPOT", "permissions": ["SPOT"], "uid": 354937868,
                "balances": [{"asset": c["coin"], "free": c["free"], "locked": c["locked"]} for c in self.coins]}

    # GET /sapi/v1/margin/account (USER_DATA)
    def margin_account(self, request: web.Request) -> dict:
        if (missing := self.sapi_served()) is not None:
            return missing
        self.signed(request)
        assets = [{"asset": c["coin"], "borrowed": "0", "free": c["free"], "interest": "0", "locked": c["locked"],
                   "netAsset": plain(Decimal(c["free"]) + Decimal(c["locked"]))} for c in self.coins]
        return {"created": True, "borrowEnabled": True, "marginLevel": "999", "collateralMarginLevel": "999",
                "totalAssetOfBtc": "1", "totalLiabilityOfBtc": "0", "totalNetAssetOfBtc": "1",
                "TotalCollateralValueInUSDT": "30000", "tradeEnabled": True, "transferInEnabled": True,
                "transferOutEnabled": True, "accountType": "MARGIN_1", "userAssets": assets}

    # --- orders ----------------------------------------------------------

    @staticmethod
    def filters_of(symbol: dict) -> dict:
        return {f["filterType"]: f for f in symbol["filters"]}

    def check_filters(self, symbol: dict, order_type: str, quantity: Decimal, price: Decimal | None) -> None:
        filters = self.filters_of(symbol)
        lot = filters.get("MARKET_LOT_SIZE" if order_type == "MARKET" else "LOT_SIZE")
        if order_type == "MARKET" and lot is not None and Decimal(lot["maxQty"]) == 0:
            lot = filters.get("LOT_SIZE")
        if lot is not None:
            if quantity < Decimal(lot["minQty"]) or quantity > Decimal(lot["maxQty"]):
                raise BinanceError(-1013, "Filter failure: LOT_SIZE")
            step = Decimal(lot["stepSize"])
            if step != 0 and (quantity - Decimal(lot["minQty"])) % step != 0:
                raise BinanceError(-1013, "Filter failure: LOT_SIZE")
        if price is not None and "PRICE_FILTER" in filters:
            rule = filters["PRICE_FILTER"]
            if price < Decimal(rule["minPrice"]) or price > Decimal(rule["maxPrice"]):
                raise BinanceError(-1013, "Filter failure: PRICE_FILTER")
            if (price - Decimal(rule["minPrice"])) % Decimal(rule["tickSize"]) != 0:
                raise BinanceError(-1013, "Filter failure: PRICE_FILTER")
        value = quantity * (price if price is not None else BOOK_MID.get(symbol["symbol"], Decimal(100)))
        if "NOTIONAL" in filters and value < Decimal(filters["NOTIONAL"]["minNotional"]):
            raise BinanceError(-1013, "Filter failure: NOTIONAL")

    def order_record(self, market: str, order: dict) -> dict:
        record = {k: v for k, v in order.items() if not k.startswith("_")}
        if market == "margin":
            for key in ("orderListId", "workingTime", "origQuoteOrderQty"):
                record.pop(key, None)
            record["isIsolated"] = False
        return record

    # POST /api/v3/order, POST /sapi/v1/margin/order (TRADE)
    def new_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        q = request.query
        symbol = self.symbol(q.get("symbol", ""))
        if symbol is None:
            raise BinanceError(-1121)
        side = q.get("side")
        if side not in ("BUY", "SELL"):
            raise BinanceError(-1117)
        order_type = q.get("type")
        if order_type not in SPOT_ORDER_PARAMS:
            raise BinanceError(-1116)
        if market == "margin" and q.get("sideEffectType", "NO_SIDE_EFFECT") not in (
                "NO_SIDE_EFFECT", "MARGIN_BUY", "AUTO_REPAY", "AUTO_BORROW_REPAY"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'sideEffectType'.")
        quantity = decimal_of(q.get("quantity"))
        if quantity is None or quantity <= 0:
            raise BinanceError(-1102, "Mandatory parameter 'quantity' was not sent, was empty/null, or malformed.")
        # The parameters each type needs, and those it does not take.
        needed = SPOT_ORDER_PARAMS[order_type]
        for name in ("price", "stopPrice", "timeInForce"):
            if name in needed and name not in q:
                raise BinanceError(-1102, f"Mandatory parameter '{name}' was not sent, was empty/null, or "
                                          "malformed.")
            if name not in needed and name in q:
                raise BinanceError(-1106, f"Parameter '{name}' sent when not required.")
        if "timeInForce" in q and q["timeInForce"] not in ("GTC", "IOC", "FOK"):
            raise BinanceError(-1115)
        price = decimal_of(q.get("price")) if "price" in needed else None
        stop_price = decimal_of(q.get("stopPrice")) if "stopPrice" in needed else None
        if ("price" in needed and price is None) or ("stopPrice" in needed and stop_price is None):
            raise BinanceError(-1100, "Illegal characters found in a parameter.")
        response_type = q.get("newOrderRespType", "FULL" if order_type in ("LIMIT", "MARKET") else "ACK")
        if response_type not in ("ACK", "RESULT", "FULL"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'newOrderRespType'.")
        mid = BOOK_MID.get(symbol["symbol"], Decimal(100))
        if order_type == "LIMIT_MAKER" and ((side == "BUY" and price >= mid) or (side == "SELL" and price <= mid)):
            raise BinanceError(-2010, "Order would immediately match and take.")
        self.check_filters(symbol, order_type, quantity, price)
        if market == "spot" and order_type == "MARKET":
            # A market order trades at once: the coins it gives must be there.
            gives, needed = (symbol["quoteAsset"], quantity * mid) if side == "BUY" else (symbol["baseAsset"], quantity)
            if Decimal(self.coin_of(gives)["free"]) < needed:
                raise BinanceError(-2010)
        client_id = q.get("newClientOrderId") or f"fake{secrets.token_hex(8)}"
        if any(o["clientOrderId"] == client_id for o in self.orders[market]):
            raise BinanceError(-2010, "Duplicate order sent.")
        stamp = now_ms()
        resting = order_type != "MARKET"
        fill_price = mid
        order = {
            "symbol": symbol["symbol"], "orderId": next(self.ids), "orderListId": -1, "clientOrderId": client_id,
            "price": plain(price if price is not None else Decimal(0)), "origQty": plain(quantity),
            "executedQty": plain(Decimal(0) if resting else quantity),
            "cummulativeQuoteQty": plain(Decimal(0) if resting else quantity * fill_price),
            "status": "NEW" if resting else "FILLED", "timeInForce": q.get("timeInForce", "GTC"),
            "type": order_type, "side": side, "stopPrice": plain(stop_price or Decimal(0)),
            "icebergQty": plain(Decimal(0)), "time": stamp, "updateTime": stamp, "isWorking": True,
            "workingTime": stamp, "origQuoteOrderQty": plain(Decimal(0)), "selfTradePreventionMode": "EXPIRE_MAKER",
        }
        if stop_price is not None:
            # An untriggered stop order is not working yet.
            order["isWorking"] = False
            order["workingTime"] = -1
        trade = None
        if resting:
            self.orders[market].append(order)
        else:
            self.ended_order(market, order)
            trade = self.book_trade(market, order, quantity, fill_price, maker=False)
        self.emit_execution(request.headers.get("X-MBX-APIKEY"), market, order, order["status"], "NEW" if resting
                            else "TRADE", trade=trade)
        reply = self.order_record(market, order)
        for key in ("icebergQty", "time", "updateTime", "isWorking") + (() if stop_price is not None
                                                                            else ("stopPrice",)):
            reply.pop(key, None)
        reply["transactTime"] = stamp
        if response_type == "ACK":
            # Spot's acknowledgement carries the order list id, margin's whether it is isolated.
            return {k: reply[k] for k in ("symbol", "orderId", "orderListId", "clientOrderId", "isIsolated",
                                          "transactTime") if k in reply}
        if response_type == "FULL":
            reply["fills"] = [] if resting else [{"price": trade["price"], "qty": trade["qty"],
                                                  "commission": trade["commission"],
                                                  "commissionAsset": trade["commissionAsset"], "tradeId": trade["id"]}]
            if market == "margin":
                # Binance's documented margin FULL reply gives "isIsolated" and
                # "selfTradePreventionMode" again after "fills".
                # https://developers.binance.com/docs/margin_trading/trade/Margin-Account-New-Order
                text = json.dumps(reply)[:-1] + ', "isIsolated": false, "selfTradePreventionMode": "EXPIRE_MAKER"}'
                return web.Response(text=text, content_type="application/json")
        return reply

    def coin_of(self, name: str) -> dict:
        found = next((c for c in self.coins if c["coin"] == name), None)
        if found is None:
            found = self.coin(name, "0", "0")
            self.coins.append(found)
        return found

    def book_trade(self, market: str, order: dict, quantity: Decimal, price: Decimal, maker: bool) -> dict:
        """One trade of a spot or cross-margin order, as GET myTrades lists it.
        Its commission is the account's rate of what the order received, in
        that asset: the base asset on a buy, the quote asset on a sell (Binance
        charges so unless BNB pays). The spot account's coins move."""
        symbol = self.symbol(order["symbol"])
        buy = order["side"] == "BUY"
        received = quantity if buy else quantity * price
        commission = (received * self.fee_rate).quantize(Decimal("0.00000001"), rounding=ROUND_DOWN)
        asset = symbol["baseAsset"] if buy else symbol["quoteAsset"]
        if market == "spot":
            sign = 1 if buy else -1
            for name, change in ((symbol["baseAsset"], sign * quantity), (symbol["quoteAsset"], -sign * quantity * price),
                                 (asset, -commission)):
                coin = self.coin_of(name)
                coin["free"] = plain(Decimal(coin["free"]) + change)
        trade = {"symbol": order["symbol"], "id": next(self.trade_ids), "orderId": order["orderId"],
                 "orderListId": -1, "price": plain(price), "qty": plain(quantity), "quoteQty": plain(quantity * price),
                 "commission": plain(commission), "commissionAsset": asset, "time": now_ms(), "isBuyer": buy,
                 "isMaker": maker, "isBestMatch": True}
        if market == "margin":
            # The margin trade list has no quote quantity nor order list, and says whether it is isolated.
            trade = {k: v for k, v in trade.items() if k not in ("quoteQty", "orderListId")}
            trade["isIsolated"] = False
        self.trades[market].append(trade)
        return trade

    def find(self, market: str, query) -> dict:
        symbol = query.get("symbol")
        if symbol is None or self.symbol(symbol) is None:
            raise BinanceError(-1121)
        if "orderId" not in query and "origClientOrderId" not in query:
            raise BinanceError(-1102, "Param 'origClientOrderId' or 'orderId' must be sent, but both were "
                                      "empty/null!")
        for order in self.orders[market]:
            if order["symbol"] != symbol:
                continue
            if "orderId" in query and str(order["orderId"]) == query["orderId"]:
                return order
            if "origClientOrderId" in query and order["clientOrderId"] == query["origClientOrderId"]:
                return order
        raise BinanceError(-2011)

    def cancelled(self, market: str, order: dict) -> dict:
        self.orders[market].remove(order)
        self.ended_order(market, dict(order, status="CANCELED", updateTime=now_ms()))
        record = self.order_record(market, order)
        # stopPrice stays on the stop kinds, as Binance's conditional fields do.
        for key in ("icebergQty", "time", "updateTime", "isWorking", "workingTime", "origQuoteOrderQty") + (
                () if "stopPrice" in SPOT_ORDER_PARAMS[order["type"]] else ("stopPrice",)):
            record.pop(key, None)
        record["origClientOrderId"] = record["clientOrderId"]
        record["clientOrderId"] = f"cancel{secrets.token_hex(6)}"
        record["status"] = "CANCELED"
        record["transactTime"] = now_ms()
        if market == "margin":
            # The margin interface gives the order id of a cancel as text,
            # and no transaction time.
            record["orderId"] = str(record["orderId"])
            record.pop("selfTradePreventionMode", None)
            record.pop("transactTime", None)
        return record

    # DELETE /api/v3/order, DELETE /sapi/v1/margin/order (TRADE)
    def cancel_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        order = self.find(market, request.query)
        record = self.cancelled(market, order)
        self.emit_execution(request.headers.get("X-MBX-APIKEY"), market, order, "CANCELED", "CANCELED")
        return record

    # GET /api/v3/openOrders, GET /sapi/v1/margin/openOrders (USER_DATA)
    def open_orders(self, request: web.Request, market: str) -> list:
        self.signed(request)
        symbol = request.query.get("symbol")
        if symbol is not None and self.symbol(symbol) is None:
            raise BinanceError(-1121)
        return [self.order_record(market, o) for o in self.orders[market] if symbol is None or o["symbol"] == symbol]

    # DELETE /api/v3/openOrders, DELETE /sapi/v1/margin/openOrders (TRADE)
    def cancel_open_orders(self, request: web.Request, market: str) -> list:
        self.signed(request)
        symbol = request.query.get("symbol")
        if symbol is None:
            raise BinanceError(-1102, "Mandatory parameter 'symbol' was not sent, was empty/null, or malformed.")
        if self.symbol(symbol) is None:
            raise BinanceError(-1121)
        return [self.cancelled(market, o) for o in list(self.orders[market]) if o["symbol"] == symbol]

    # --- user-data streams (USER_STREAM) ------------------------------------

    # POST /sapi/v1/userListenToken (signed): a token for the margin account's
    # events on the WebSocket API, valid for "validity" ms (default and most 24 h).
    # https://developers.binance.com/docs/margin_trading/trade-data-stream/Listen-Token-Websocket-API
    def listen_token_create(self, request: web.Request) -> dict:
        if (missing := self.sapi_served()) is not None:
            return missing
        self.signed(request)
        validity = request.query.get("validity", "86400000")
        if not validity.isdigit() or not 0 < int(validity) <= 86_400_000:
            raise BinanceError(-1100, "Illegal characters found in parameter 'validity'.")
        if request.query.get("isIsolated", "FALSE").upper() == "TRUE":
            raise BinanceError(-1102, "Isolated margin is not served by this fake.")
        token = secrets.token_urlsafe(52)[:70]
        expires = now_ms() + int(validity)
        self.listen_tokens[token] = {"api_key": request.headers.get("X-MBX-APIKEY"), "market": "margin",
                                     "expires": expires}
        return {"token": token, "expirationTime": expires}

    # The futures markets' listen keys.
    def listen_key_create(self, request: web.Request, market: str) -> dict:
        api_key = self.api_key(request)
        # A scripted refusal (stream_refuse_login): the venue refuses the key
        # as it refuses an account it does not take.
        refusal = self.streams.take_login_refusal()
        if refusal is not None:
            raise BinanceError(-2015, refusal, status=401)
        # An account's active key is handed out again (and extended).
        for key, owner in self.listen_key_owner.items():
            if owner == api_key and self.listen_keys.get(key) == market:
                return {"listenKey": key}
        key = secrets.token_urlsafe(45)[:60]
        self.listen_keys[key] = market
        self.listen_key_owner[key] = api_key
        return {"listenKey": key}

    def listen_key_keep_alive(self, request: web.Request, market: str) -> dict:
        self.api_key(request)
        key = request.query.get("listenKey")
        if key is None:
            raise BinanceError(-1102, "Mandatory parameter 'listenKey' was not sent, was empty/null, or malformed.")
        if self.listen_keys.get(key) != market:
            raise BinanceError(-1125)
        return {}

    def listen_key_close(self, request: web.Request, market: str) -> dict:
        self.listen_key_keep_alive(request, market)
        self.listen_keys.pop(request.query["listenKey"], None)
        return {}

    # --- futures (USD-M and COIN-M) ----------------------------------------

    def contract(self, market: str, name: str | None) -> dict:
        for item in self.futures_info[market]["symbols"]:
            if item["symbol"] == name:
                return item
        raise BinanceError(-1121)

    # GET /fapi/v1/exchangeInfo, /dapi/v1/exchangeInfo (NONE)
    def futures_exchange_information(self, request: web.Request, market: str) -> dict:
        info = copy.deepcopy(self.futures_info[market])
        info["serverTime"] = now_ms()
        return info

    # GET /fapi/v1/depth, /dapi/v1/depth (NONE): limits 5, 10, 20, 50, 100, 500, 1000
    def futures_depth(self, request: web.Request, market: str) -> dict:
        symbol = self.contract(market, request.query.get("symbol"))["symbol"]
        limit = request.query.get("limit", "500")
        if limit not in ("5", "10", "20", "50", "100", "500", "1000"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'limit'; legal range is "
                                      "'5, 10, 20, 50, 100, 500, 1000'.")
        mid = BOOK_MID.get(symbol, Decimal(100))
        step = mid / 10000
        stamp = now_ms()
        reply = {"lastUpdateId": self.book_update_id(market, symbol, FIRST_UPDATE_ID + len(self.futures_orders[market])),
                 "E": stamp, "T": stamp - 13,
                 "bids": [[plain(mid - step * (i + 1), 2), plain(Decimal(3) + i, 3)] for i in range(int(limit))],
                 "asks": [[plain(mid + step * (i + 1), 2), plain(Decimal(2) + i, 3)] for i in range(int(limit))]}
        if market == "coinm":
            reply["symbol"] = symbol
            reply["pair"] = self.contract(market, symbol)["pair"]
        return reply

    # GET /fapi/v1/premiumIndex (an object for one symbol), /dapi/v1/premiumIndex (always a list)
    def premium_index(self, request: web.Request, market: str):
        names = [request.query["symbol"]] if "symbol" in request.query else \
            [c["symbol"] for c in self.futures_info[market]["symbols"]]
        entries = []
        for name in names:
            contract = self.contract(market, name)
            mid = BOOK_MID.get(name, Decimal(100))
            perpetual = contract["contractType"] == "PERPETUAL"
            entry = {"symbol": name, "markPrice": plain(mid), "indexPrice": plain(mid - 1),
                     "estimatedSettlePrice": plain(mid - 2),
                     "lastFundingRate": "0.00010000" if perpetual else "",
                     "interestRate": "0.00010000" if perpetual else "",
                     "nextFundingTime": 1700006400000 if perpetual else 0, "time": now_ms()}
            if market == "coinm":
                entry["pair"] = contract["pair"]
            entries.append(entry)
        if market == "usdm" and "symbol" in request.query:
            return entries[0]
        return entries

    def futures_check_filters(self, contract: dict, order_type: str, quantity: Decimal, price: Decimal | None,
                              market: str, value_price: Decimal | None = None) -> None:
        """value_price: the price the order's notional is measured at when it
        has none of its own (default: the mark)."""
        filters = {f["filterType"]: f for f in contract["filters"]}
        lot = filters["MARKET_LOT_SIZE" if order_type.endswith("MARKET") else "LOT_SIZE"]
        if quantity < Decimal(lot["minQty"]) or quantity > Decimal(lot["maxQty"]):
            raise BinanceError(-4005 if quantity > Decimal(lot["maxQty"]) else -4003,
                               "Quantity greater than max quantity." if quantity > Decimal(lot["maxQty"])
                               else "Quantity less than or equal to zero.")
        if (quantity - Decimal(lot["minQty"])) % Decimal(lot["stepSize"]) != 0:
            raise BinanceError(-1111)
        if price is not None:
            rule = filters["PRICE_FILTER"]
            if price < Decimal(rule["minPrice"]) or price > Decimal(rule["maxPrice"]):
                raise BinanceError(-4016 if price > Decimal(rule["maxPrice"]) else -4013,
                                   "Price less than min price." if price < Decimal(rule["minPrice"])
                                   else "Limit price can't be higher than the cap.")
            if (price - Decimal(rule["minPrice"])) % Decimal(rule["tickSize"]) != 0:
                raise BinanceError(-4014, "Price not increased by tick size.")
        if "MIN_NOTIONAL" in filters:
            value = quantity * (price if price is not None else value_price if value_price is not None
                                else BOOK_MID.get(contract["symbol"], Decimal(100)))
            if value < Decimal(filters["MIN_NOTIONAL"]["notional"]):
                raise BinanceError(-4164, f"Order's notional must be no smaller than "
                                          f"{filters['MIN_NOTIONAL']['notional']} (unless you choose reduce only).")

    def futures_record(self, market: str, order: dict, kind: str) -> dict:
        """An order as the reply of `kind` (new, cancel, open, query) shows it."""
        record = {k: v for k, v in order.items() if not k.startswith("_")}
        if market == "usdm":
            record.pop("cumBase", None)
            record.pop("pair", None)
        else:
            record.pop("cumQuote", None)
        if kind in ("open", "query"):
            record.pop("cumQty", None)
        else:
            record.pop("time", None)
        if kind == "open" and market == "coinm":
            # COIN-M's documented open orders carry no pair; its one-order query does.
            record.pop("pair", None)
        if kind in ("new", "cancel"):
            # The new-order and cancel replies as documented today: no
            # "avgPrice", and neither USD-M's "cumQuote" nor (since the COIN-M
            # change of 2026-07-15) COIN-M's "cumBase".
            record.pop("avgPrice", None)
            record.pop("cumQuote", None)
            record.pop("cumBase", None)
        if market == "coinm":
            # COIN-M has no good-till-date orders; its replies carry no date.
            record.pop("goodTillDate", None)
        return record

    def move_position(self, market: str, symbol: str, side: str, position_side: str, quantity: Decimal,
                      price: Decimal) -> None:
        held = self.positions[market].setdefault((symbol, position_side), {"amount": Decimal(0),
                                                                           "entry": Decimal(0)})
        signed = quantity if side == "BUY" else -quantity
        if market == "coinm":
            self.settle_coinm_fill(symbol, held, signed, price)
        held["amount"], held["entry"] = moved(held["amount"], held["entry"], signed, price)

    def settle_coinm_fill(self, symbol: str, held: dict, signed: Decimal, price: Decimal) -> None:
        """A COIN-M fill's commission and realised profit, on the margin asset."""
        contract = self.contract("coinm", symbol)
        size = Decimal(str(contract.get("contractSize", 1)))
        profit = Decimal(0)
        if held["amount"] != 0 and (held["amount"] > 0) != (signed > 0):
            closing = min(abs(signed), abs(held["amount"]))
            direction = 1 if held["amount"] > 0 else -1
            profit = closing * size * (1 / held["entry"] - 1 / price) * direction
        commission = abs(signed) * size / price * self.futures_fee_rate
        coin = self.coin_of(contract["marginAsset"])
        coin["free"] = plain(Decimal(coin["free"]) + profit - commission)

    def position_side(self, q) -> str:
        """The position side of a new order or algo order of either futures
        market, held to the account's position mode: "positionSide" LONG or
        SHORT and no "reduceOnly" in hedge mode, BOTH (the default) one way."""
        position_side = q.get("positionSide", "BOTH")
        if (position_side == "BOTH") == self.hedge_mode or position_side not in ("BOTH", "LONG", "SHORT"):
            raise BinanceError(-4061)
        if self.hedge_mode and "reduceOnly" in q:
            raise BinanceError(-1106, "Parameter 'reduceonly' sent when not required.")
        return position_side

    # GET /fapi/v1/positionSide/dual, /dapi/v1/positionSide/dual (USER_DATA)
    def position_mode(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        return {"dualSidePosition": self.hedge_mode}

    # POST /fapi/v1/positionSide/dual, /dapi/v1/positionSide/dual (TRADE): flips
    # the mode of both markets, refused while either has an open order or a
    # position
    def change_position_mode(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        value = request.query.get("dualSidePosition")
        if value not in ("true", "false"):
            raise BinanceError(-1102, "Mandatory parameter 'dualSidePosition' was not sent, was empty/null, or "
                                      "malformed.")
        if (value == "true") == self.hedge_mode:
            raise BinanceError(-4059)
        if self.algo_orders or any(self.futures_orders.values()):
            raise BinanceError(-4067)
        if any(held["amount"] != 0 for held_of in self.positions.values() for held in held_of.values()):
            raise BinanceError(-4068)
        self.hedge_mode = value == "true"
        return {"code": 200, "msg": "success"}

    # POST /fapi/v1/order, /dapi/v1/order (TRADE): "newOrderRespType" "ACK" (the
    # default) or "RESULT", one documented reply shape for both
    def futures_new_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        q = request.query
        contract = self.contract(market, q.get("symbol"))
        side = q.get("side")
        if side not in ("BUY", "SELL"):
            raise BinanceError(-1117)
        order_type = q.get("type")
        if order_type not in FUTURES_ORDER_TYPES:
            raise BinanceError(-1116)
        if order_type in CONDITIONAL_ORDER_TYPES:
            # Conditional orders moved to the Algo Order API: USD-M on
            # 2025-12-09, COIN-M with its migration of 2026-06-30.
            raise BinanceError(-4120, "Order type not supported for this endpoint. Please use the Algo Order API "
                                      "endpoints instead.")
        position_side = self.position_side(q)
        close_position = q.get("closePosition", "false") == "true"
        quantity = decimal_of(q.get("quantity"))
        if close_position:
            if order_type not in ("STOP_MARKET", "TAKE_PROFIT_MARKET") or "quantity" in q:
                raise BinanceError(-1106, "Parameter 'closePosition' sent when not required.")
            quantity = Decimal(0)
        elif quantity is None or quantity <= 0:
            raise BinanceError(-1102, "Mandatory parameter 'quantity' was not sent, was empty/null, or malformed.")
        price = None
        if order_type in ("LIMIT", "STOP", "TAKE_PROFIT"):
            price = decimal_of(q.get("price"))
            if price is None:
                raise BinanceError(-1102, "Mandatory parameter 'price' was not sent, was empty/null, or malformed.")
        if order_type == "LIMIT" and q.get("timeInForce") not in ("GTC", "IOC", "FOK", "GTX"):
            raise BinanceError(-1102, "Mandatory parameter 'timeInForce' was not sent, was empty/null, or malformed.")
        if order_type in ("STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET") and \
                decimal_of(q.get("stopPrice")) is None:
            raise BinanceError(-1102, "Mandatory parameter 'stopPrice' was not sent, was empty/null, or malformed.")
        response_type = q.get("newOrderRespType", "ACK")
        if response_type not in ("ACK", "RESULT"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'newOrderRespType'.")
        if not close_position:
            self.futures_check_filters(contract, order_type, quantity, price, market)
        client_id = q.get("newClientOrderId") or f"fake{secrets.token_hex(8)}"
        if any(o["clientOrderId"] == client_id for o in self.futures_orders[market]):
            raise BinanceError(-4015, "Client order id is not valid.")
        stamp = now_ms()
        fills = order_type == "MARKET"
        mark = BOOK_MID.get(contract["symbol"], Decimal(100))
        precision = 1 if market == "coinm" else 2
        order = {
            "clientOrderId": client_id, "cumQty": plain(quantity if fills else Decimal(0), 3),
            "cumQuote": plain(quantity * mark if fills else Decimal(0), 5),
            "cumBase": plain(quantity * contract.get("contractSize", 1) / mark if fills else Decimal(0), 8),
            "executedQty": plain(quantity if fills else Decimal(0), 3), "orderId": next(self.ids),
            "avgPrice": plain(mark if fills else Decimal(0), precision), "origQty": plain(quantity, 3),
            "price": plain(price if price is not None else Decimal(0), precision),
            "reduceOnly": q.get("reduceOnly", "false") == "true", "side": side, "positionSide": position_side,
            "status": "FILLED" if fills else "NEW", "stopPrice": q.get("stopPrice", "0"),
            "closePosition": close_position, "symbol": contract["symbol"], "pair": contract["pair"],
            "timeInForce": q.get("timeInForce", "GTC"), "type": order_type, "origType": order_type,
            "updateTime": stamp, "time": stamp, "workingType": q.get("workingType", "CONTRACT_PRICE"),
            "priceProtect": q.get("priceProtect", "false").lower() == "true", "priceMatch": "NONE",
            "selfTradePreventionMode": "EXPIRE_MAKER", "goodTillDate": 0,
        }
        api_key = request.headers.get("X-MBX-APIKEY")
        if fills:
            self.move_position(market, contract["symbol"], side, position_side, quantity, mark)
            self.ended_order(market, order)
        else:
            self.futures_orders[market].append(order)
        self.emit_order_update(api_key, market, order, order["status"])
        if fills:
            held = self.positions[market][(contract["symbol"], position_side)]
            self.emit_account_update(api_key, market, contract["symbol"], position_side, held["amount"],
                                     held["entry"])
        if fills and response_type == "ACK":
            # Only RESULT waits for a market order's final FILLED state; the
            # acknowledgement shows the order as it was accepted.
            return self.futures_record(market, dict(order, status="NEW", cumQty="0", cumQuote="0", cumBase="0",
                                                    executedQty="0", avgPrice="0.00"), "new")
        return self.futures_record(market, order, "new")

    def futures_find(self, market: str, query) -> dict:
        symbol = self.contract(market, query.get("symbol"))["symbol"]
        if "orderId" not in query and "origClientOrderId" not in query:
            raise BinanceError(-1102, "Param 'origClientOrderId' or 'orderId' must be sent, but both were "
                                      "empty/null!")
        for order in self.futures_orders[market]:
            if order["symbol"] != symbol:
                continue
            if "orderId" in query and str(order["orderId"]) == query["orderId"]:
                return order
            if "origClientOrderId" in query and order["clientOrderId"] == query["origClientOrderId"]:
                return order
        raise BinanceError(-2011)

    def futures_cancelled(self, market: str, order: dict) -> dict:
        self.futures_orders[market].remove(order)
        order = dict(order, status="CANCELED", updateTime=now_ms())
        self.ended_order(market, order)
        return self.futures_record(market, order, "cancel")

    # DELETE /fapi/v1/order, /dapi/v1/order (TRADE)
    def futures_cancel_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        order = self.futures_find(market, request.query)
        record = self.futures_cancelled(market, order)
        self.emit_order_update(request.headers.get("X-MBX-APIKEY"), market, dict(order, status="CANCELED"),
                               "CANCELED")
        return record

    # GET /fapi/v1/openOrders, /dapi/v1/openOrders (USER_DATA)
    def futures_open_orders(self, request: web.Request, market: str) -> list:
        self.signed(request)
        symbol = request.query.get("symbol")
        pair = request.query.get("pair")
        if symbol is not None:
            self.contract(market, symbol)
        return [self.futures_record(market, o, "open") for o in self.futures_orders[market]
                if (symbol is None or o["symbol"] == symbol) and (pair is None or o["pair"] == pair)]

    # DELETE /fapi/v1/allOpenOrders, /dapi/v1/allOpenOrders (TRADE)
    def futures_cancel_all(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        symbol = self.contract(market, request.query.get("symbol"))["symbol"]
        for order in [o for o in self.futures_orders[market] if o["symbol"] == symbol]:
            self.futures_cancelled(market, order)
        return {"code": 200, "msg": "The operation of cancel all open order is done."}

    # --- the Algo Order API (conditional orders of both futures markets) ------

    @staticmethod
    def query_key(query, name: str) -> str | None:
        """A parameter by its name in any case: the docs spell "algoid" and
        "clientalgoid" in lower case, Binance takes either."""
        for key, value in query.items():
            if key.lower() == name.lower():
                return value
        return None

    # POST /fapi/v1/algoOrder, /dapi/v1/algoOrder (TRADE)
    def algo_new_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        q = request.query
        if q.get("algoType") != "CONDITIONAL":
            raise BinanceError(-1102, "Mandatory parameter 'algoType' was not sent, was empty/null, or malformed.")
        contract = self.contract(market, q.get("symbol"))
        side = q.get("side")
        if side not in ("BUY", "SELL"):
            raise BinanceError(-1117)
        order_type = q.get("type")
        if order_type not in CONDITIONAL_ORDER_TYPES:
            raise BinanceError(-1116)
        if "stopPrice" in q:
            raise BinanceError(-1106, "Parameter 'stopPrice' sent when not required.")
        position_side = self.position_side(q)
        trigger = decimal_of(q.get("triggerPrice"))
        if order_type != "TRAILING_STOP_MARKET" and trigger is None:
            raise BinanceError(-1102, "Mandatory parameter 'triggerPrice' was not sent, was empty/null, or "
                                      "malformed.")
        close_position = q.get("closePosition", "false") == "true"
        quantity = decimal_of(q.get("quantity"))
        if close_position:
            if order_type not in ("STOP_MARKET", "TAKE_PROFIT_MARKET") or "quantity" in q or "reduceOnly" in q:
                raise BinanceError(-1106, "Parameter 'closePosition' sent when not required.")
            quantity = Decimal(0)
        elif quantity is None or quantity <= 0:
            raise BinanceError(-1102, "Mandatory parameter 'quantity' was not sent, was empty/null, or malformed.")
        price = None
        if order_type in ("STOP", "TAKE_PROFIT"):
            price = decimal_of(q.get("price"))
            if price is None:
                raise BinanceError(-1102, "Mandatory parameter 'price' was not sent, was empty/null, or malformed.")
        if trigger is not None:
            # A trigger already reached would fire at once.
            mark = BOOK_MID.get(contract["symbol"], Decimal(100))
            rising = (side == "BUY") == order_type.startswith("STOP")
            if (rising and trigger <= mark) or (not rising and trigger >= mark):
                raise BinanceError(-2021, "Order would immediately trigger.")
        if not close_position:
            # A conditional market order trades once its trigger is reached: its value is measured there.
            self.futures_check_filters(contract, order_type, quantity, price, market,
                                       value_price=trigger if price is None else None)
        client_id = q.get("clientAlgoId") or f"fake{secrets.token_hex(8)}"
        if any(o["clientAlgoId"] == client_id for o in self.algo_orders):
            raise BinanceError(-4015, "Client order id is not valid.")
        stamp = now_ms()
        order = {
            "algoId": next(self.ids), "clientAlgoId": client_id, "algoType": "CONDITIONAL", "orderType": order_type,
            "symbol": contract["symbol"], "side": side, "positionSide": position_side,
            "timeInForce": q.get("timeInForce", "GTC"), "quantity": plain(quantity, 3), "algoStatus": "NEW",
            "triggerPrice": plain(trigger or Decimal(0), 2), "price": plain(price or Decimal(0), 2),
            "icebergQuantity": None, "selfTradePreventionMode": "EXPIRE_MAKER",
            "workingType": q.get("workingType", "CONTRACT_PRICE"), "priceMatch": "NONE",
            "closePosition": close_position, "priceProtect": q.get("priceProtect", "false").lower() == "true",
            "reduceOnly": q.get("reduceOnly", "false") == "true", "createTime": stamp, "updateTime": stamp,
            "triggerTime": 0, "goodTillDate": 0, "_market": market,
        }
        self.algo_orders.append(order)
        self.emit_algo_update(request.headers.get("X-MBX-APIKEY"), order)
        if q.get("newOrderRespType", "ACK") == "ACK":
            return {"algoId": order["algoId"], "clientAlgoId": client_id}
        return {k: v for k, v in order.items() if not k.startswith("_")}

    def market_algo_orders(self, market: str) -> list[dict]:
        return [o for o in self.algo_orders if o["_market"] == market]

    # DELETE /fapi/v1/algoOrder, /dapi/v1/algoOrder (TRADE)
    def algo_cancel_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        algo_id = self.query_key(request.query, "algoId")
        client_id = self.query_key(request.query, "clientAlgoId")
        if algo_id is None and client_id is None:
            raise BinanceError(-1102, "Param 'clientAlgoId' or 'algoId' must be sent, but both were empty/null!")
        for order in self.market_algo_orders(market):
            if (algo_id is not None and str(order["algoId"]) == algo_id) or \
                    (client_id is not None and order["clientAlgoId"] == client_id):
                self.algo_orders.remove(order)
                order = dict(order, algoStatus="CANCELED", updateTime=now_ms())
                self.ended_order("algo", order)
                self.emit_algo_update(request.headers.get("X-MBX-APIKEY"), order)
                return {"algoId": order["algoId"], "clientAlgoId": order["clientAlgoId"], "code": "200",
                        "msg": "success"}
        raise BinanceError(-2011)

    # GET /fapi/v1/openAlgoOrders, /dapi/v1/openAlgoOrders (USER_DATA)
    def algo_open_orders(self, request: web.Request, market: str) -> list:
        self.signed(request)
        symbol = request.query.get("symbol")
        if symbol is not None:
            self.contract(market, symbol)
        return [self.algo_record(o) for o in self.market_algo_orders(market)
                if symbol is None or o["symbol"] == symbol]

    # DELETE /fapi/v1/algoOpenOrders (TRADE)
    def algo_cancel_all(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        symbol = self.contract(market, request.query.get("symbol"))["symbol"]
        ending = [o for o in self.market_algo_orders(market) if o["symbol"] == symbol]
        for order in ending:
            self.ended_order("algo", dict(order, algoStatus="CANCELED", updateTime=now_ms()))
        self.algo_orders = [o for o in self.algo_orders if not any(o is e for e in ending)]
        return {"code": 200, "msg": "The operation of cancel all open order is done."}

    def position_entries(self, market: str, symbol: str | None) -> list[tuple[dict, str, dict]]:
        sides = ("LONG", "SHORT") if self.hedge_mode else ("BOTH",)
        out = []
        for contract in self.futures_info[market]["symbols"]:
            if symbol is not None and contract["symbol"] != symbol and contract["pair"] != symbol:
                continue
            for side in sides:
                held = self.positions[market].get((contract["symbol"], side),
                                                  {"amount": Decimal(0), "entry": Decimal(0)})
                out.append((contract, side, held))
        return out

    # GET /fapi/v2/positionRisk, /dapi/v1/positionRisk (USER_DATA)
    def position_risk(self, request: web.Request, market: str) -> list:
        self.signed(request)
        symbol = request.query.get("symbol") or request.query.get("pair")
        if market == "usdm" and symbol is not None:
            self.contract(market, symbol)
        out = []
        for contract, side, held in self.position_entries(market, symbol):
            mark = BOOK_MID.get(contract["symbol"], Decimal(100))
            amount, entry = held["amount"], held["entry"]
            size = Decimal(contract.get("contractSize", 1))
            if market == "usdm":
                profit = (mark - entry) * amount
                notional = mark * amount
            else:
                # Inverse: contracts of `size` USD, profit in the coin.
                profit = size * amount * (1 / entry - 1 / mark) if amount != 0 else Decimal(0)
                notional = size * amount / mark
            entry_row = {"symbol": contract["symbol"], "positionAmt": plain(amount, 3), "entryPrice": plain(entry, 8),
                         "breakEvenPrice": plain(entry, 8), "markPrice": plain(mark, 8),
                         "unRealizedProfit": plain(profit, 8), "liquidationPrice": "0", "leverage": "20",
                         "marginType": "cross", "isolatedMargin": "0.00000000", "isAutoAddMargin": "false",
                         "positionSide": side, "isolatedWallet": "0", "updateTime": now_ms() if amount else 0}
            if market == "usdm":
                entry_row.update({"maxNotionalValue": "8000000", "notional": plain(notional, 8)})
            else:
                entry_row.update({"maxQty": "1000", "notionalValue": plain(notional, 8)})
            out.append(entry_row)
        return out

    # GET /fapi/v2/account (USER_DATA)
    def usdm_account(self, request: web.Request) -> dict:
        self.signed(request)
        zero = "0.00000000"
        assets = []
        for coin in self.coins:
            wallet = plain(Decimal(coin["free"]) + Decimal(coin["locked"]))
            assets.append({"asset": coin["coin"], "walletBalance": wallet, "unrealizedProfit": zero,
                           "marginBalance": wallet, "maintMargin": zero, "initialMargin": zero,
                           "positionInitialMargin": zero, "openOrderInitialMargin": zero,
                           "crossWalletBalance": wallet, "crossUnPnl": zero, "availableBalance": plain(
                               Decimal(coin["free"])), "maxWithdrawAmount": plain(Decimal(coin["free"])),
                           "marginAvailable": True, "updateTime": now_ms()})
        positions = [{"symbol": c["symbol"], "initialMargin": "0", "maintMargin": "0", "unrealizedProfit": zero,
                      "positionInitialMargin": "0", "openOrderInitialMargin": "0", "leverage": "20",
                      "isolated": False, "entryPrice": plain(held["entry"], 5), "maxNotional": "8000000",
                      "bidNotional": "0", "askNotional": "0", "positionSide": side,
                      "positionAmt": plain(held["amount"], 3), "updateTime": 0}
                     for c, side, held in self.position_entries("usdm", None)]
        total = plain(sum(Decimal(a["walletBalance"]) for a in assets if a["asset"] == "USDT"))
        return {"feeTier": 0, "feeBurn": False, "canTrade": True, "canDeposit": True, "canWithdraw": True,
                "updateTime": 0, "multiAssetsMargin": False, "tradeGroupId": -1, "totalInitialMargin": zero,
                "totalMaintMargin": zero, "totalWalletBalance": total, "totalUnrealizedProfit": zero,
                "totalMarginBalance": total, "totalPositionInitialMargin": zero,
                "totalOpenOrderInitialMargin": zero, "totalCrossWalletBalance": total, "totalCrossUnPnl": zero,
                "availableBalance": total, "maxWithdrawAmount": total, "assets": assets, "positions": positions}

    # GET /dapi/v1/account (USER_DATA)
    def coinm_account(self, request: web.Request) -> dict:
        self.signed(request)
        zero = "0.00000000"
        assets = []
        for coin in self.coins:
            if coin["coin"] == "USDT":
                continue
            wallet = plain(Decimal(coin["free"]) + Decimal(coin["locked"]))
            assets.append({"asset": coin["coin"], "walletBalance": wallet, "unrealizedProfit": zero,
                           "marginBalance": wallet, "maintMargin": zero, "initialMargin": zero,
                           "positionInitialMargin": zero, "openOrderInitialMargin": zero,
                           "maxWithdrawAmount": plain(Decimal(coin["free"])), "crossWalletBalance": wallet,
                           "crossUnPnl": zero, "availableBalance": plain(Decimal(coin["free"])),
                           "updateTime": now_ms()})
        positions = [{"symbol": c["symbol"], "positionAmt": plain(held["amount"], 0), "initialMargin": "0",
                      "maintMargin": "0", "unrealizedProfit": zero, "positionInitialMargin": "0",
                      "openOrderInitialMargin": "0", "leverage": "20", "isolated": False,
                      "positionSide": side, "entryPrice": plain(held["entry"], 8), "maxQty": "1000",
                      "updateTime": 0}
                     for c, side, held in self.position_entries("coinm", None)]
        return {"assets": assets, "positions": positions, "canDeposit": True, "canTrade": True,
                "canWithdraw": True, "feeTier": 0, "updateTime": 0}

    # PUT /fapi/v1/listenKey, /dapi/v1/listenKey: the account's key, refreshed
    def futures_listen_key_keep_alive(self, request: web.Request, market: str) -> dict:
        self.api_key(request)
        for key, owner in self.listen_keys.items():
            if owner == market:
                return {"listenKey": key}
        raise BinanceError(-1125)

    # DELETE /fapi/v1/listenKey, /dapi/v1/listenKey
    def futures_listen_key_close(self, request: web.Request, market: str) -> dict:
        self.api_key(request)
        for key in [k for k, owner in self.listen_keys.items() if owner == market]:
            self.listen_keys.pop(key)
        return {}


def make_server() -> FakeServer:
    return FakeServer(FakeBinance())


if __name__ == "__main__":
    run_process(FakeBinance)
