"""The options interface of the fake Binance (/eapi), written from Binance's
public documentation (https://developers.binance.com/docs/derivatives/option),
not from the connector it tests. It shares the fake's accounts, signature
and timestamp checks, faults and request recording.

State: the options exchange information of tests/fakes/data/binance, the
resting option orders (LIMIT is the only order type; every order rests
until cancelled), the positions per option symbol, the options account
(the account's USDT, as the account and margin-account endpoints show it)
and the listen keys of the options user-data stream.

Orders placed and cancelled emit the options order update on the account's
user-data streams (binance_streams.py); setting positions emits an account
update listing them.

Venue commands:
  {"cmd": "option_orders"}                       the resting option orders
  {"cmd": "set_option_positions", "positions": [{"symbol": .., "quantity": .., "entryPrice": ..}],
   "api_key": "..", "shape": "current"}          with "api_key", that account's streams get the update;
                                                 the position reply in the older documented shape
                                                 (with "positionCost", no "time") unless "shape" asks
                                                 for the current one (the other way round)
"""

from __future__ import annotations

import copy
import json
from decimal import Decimal

from aiohttp import web

from tests.fakes.binance_common import BinanceError, decimal_of, moved, now_ms, plain

OPTIONS_INFO = "options_exchange_info.json"
# The option's mark price, by underlying.
OPTION_MARK = {"BTCUSDT": Decimal("1200"), "ETHUSDT": Decimal("150")}
OPTION_TIME_IN_FORCE = ("GTC", "IOC", "FOK")


class OptionsMixin:
    """The /eapi routes; mixed into FakeBinance, whose checks they use."""

    def reset_options(self, data) -> None:
        self.options_info = json.loads((data / OPTIONS_INFO).read_text())
        self.option_orders: list[dict] = []
        # symbol -> {"quantity": Decimal (signed), "entry": Decimal}
        self.option_positions: dict[str, dict] = {}
        self.option_position_shape = "older"

    def options_command(self, cmd: dict):
        name = cmd.get("cmd")
        if name == "option_orders":
            return {"orders": self.option_orders}
        if name == "set_option_positions":
            self.option_positions = {p["symbol"]: {"quantity": Decimal(p["quantity"]),
                                                   "entry": Decimal(p["entryPrice"])}
                                     for p in cmd["positions"]}
            self.option_position_shape = cmd.get("shape", "older")
            reached = 0
            if "api_key" in cmd:
                reached = self.emit_option_account_update(cmd["api_key"], cmd["positions"])
            return {"reached": reached}
        return None

    def move_option_position(self, symbol: str, side: str, quantity: Decimal, price: Decimal) -> None:
        held = self.option_positions.setdefault(symbol, {"quantity": Decimal(0), "entry": Decimal(0)})
        held["quantity"], held["entry"] = moved(held["quantity"], held["entry"],
                                                quantity if side == "BUY" else -quantity, price)

    def add_option_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        add("GET", "/eapi/v1/exchangeInfo", self.wrap(self.option_exchange_information))
        add("GET", "/eapi/v1/depth", self.wrap(self.option_depth))
        add("POST", "/eapi/v1/order", self.wrap(self.option_new_order))
        add("DELETE", "/eapi/v1/order", self.wrap(self.option_cancel_order))
        add("GET", "/eapi/v1/openOrders", self.wrap(self.option_open_orders))
        add("DELETE", "/eapi/v1/allOpenOrders", self.wrap(self.option_cancel_all))
        add("GET", "/eapi/v1/position", self.wrap(self.option_position))
        add("GET", "/eapi/v1/account", self.wrap(self.option_account, False))
        add("GET", "/eapi/v1/marginAccount", self.wrap(self.option_account, True))
        add("POST", "/eapi/v1/listenKey", self.wrap(self.listen_key_create, "option"))
        add("PUT", "/eapi/v1/listenKey", self.wrap(self.futures_listen_key_keep_alive, "option"))
        add("DELETE", "/eapi/v1/listenKey", self.wrap(self.futures_listen_key_close, "option"))

    def option(self, name: str | None) -> dict:
        for item in self.options_info["optionSymbols"]:
            if item["symbol"] == name:
                return item
        raise BinanceError(-1121)

    # GET /eapi/v1/exchangeInfo (NONE)
    def option_exchange_information(self, request: web.Request) -> dict:
        info = copy.deepcopy(self.options_info)
        info["serverTime"] = now_ms()
        return info

    # GET /eapi/v1/depth (NONE): limits 10, 20, 50, 100, 500, 1000
    def option_depth(self, request: web.Request) -> dict:
        option = self.option(request.query.get("symbol"))
        limit = request.query.get("limit", "100")
        if limit not in ("10", "20", "50", "100", "500", "1000"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'limit'.")
        mark = OPTION_MARK.get(option["underlying"], Decimal(100))
        tick = Decimal(option["filters"][0]["tickSize"])
        count = min(int(limit), 5)
        # The snapshot follows the book the depth stream sends (depth_push).
        return {"T": now_ms(), "u": self.book_update_id("option", option["symbol"], 37461 + len(self.option_orders)),
                "bids": [[plain(mark - tick * (i + 1), 3), plain(Decimal("0.1") * (i + 1), 4)] for i in range(count)],
                "asks": [[plain(mark + tick * (i + 1), 3), plain(Decimal("0.2") * (i + 1), 4)] for i in range(count)]}

    def option_record(self, order: dict, kind: str) -> dict:
        record = {k: v for k, v in order.items() if not k.startswith("_")}
        # The replies as documented since the options change of 2026-01-19:
        # no "fee" and no "postOnly"; the source only on a new order and a cancel.
        record.pop("fee", None)
        record.pop("postOnly", None)
        if kind in ("open", "query"):
            record.pop("source", None)
        if kind == "cancel":
            # The cancel reply names the order time "createDate", the others "createTime".
            record = {("createDate" if k == "createTime" else k): v for k, v in record.items()}
        return record

    # POST /eapi/v1/order (TRADE): the ACK reply unless "newOrderRespType" asks for RESULT
    # (https://developers.binance.com/docs/derivatives/option/trade/New-Order)
    def option_new_order(self, request: web.Request) -> dict:
        self.signed(request)
        q = request.query
        option = self.option(q.get("symbol"))
        side = q.get("side")
        if side not in ("BUY", "SELL"):
            raise BinanceError(-1117)
        if q.get("type") != "LIMIT":
            raise BinanceError(-1116)
        quantity = decimal_of(q.get("quantity"))
        if quantity is None or quantity <= 0:
            raise BinanceError(-1102, "Mandatory parameter 'quantity' was not sent, was empty/null, or malformed.")
        price = decimal_of(q.get("price"))
        if price is None:
            raise BinanceError(-1102, "Mandatory parameter 'price' was not sent, was empty/null, or malformed.")
        time_in_force = q.get("timeInForce", "GTC")
        if time_in_force not in OPTION_TIME_IN_FORCE:
            raise BinanceError(-1115, "Invalid timeInForce.")
        response_type = q.get("newOrderRespType", "ACK")
        if response_type not in ("ACK", "RESULT"):
            raise BinanceError(-1100, "Illegal characters found in parameter 'newOrderRespType'.")
        filters = {f["filterType"]: f for f in option["filters"]}
        lot, rule = filters["LOT_SIZE"], filters["PRICE_FILTER"]
        if quantity < Decimal(lot["minQty"]) or quantity > Decimal(lot["maxQty"]) or \
                (quantity - Decimal(lot["minQty"])) % Decimal(lot["stepSize"]) != 0:
            raise BinanceError(-1013, "Filter failure: LOT_SIZE")
        if price < Decimal(rule["minPrice"]) or price > Decimal(rule["maxPrice"]) or \
                (price - Decimal(rule["minPrice"])) % Decimal(rule["tickSize"]) != 0:
            raise BinanceError(-1013, "Filter failure: PRICE_FILTER")
        client_id = q.get("clientOrderId", "")
        if client_id and any(o["clientOrderId"] == client_id for o in self.option_orders):
            raise BinanceError(-2010, "Duplicate order sent.")
        stamp = now_ms()
        order = {
            "orderId": 4611875134427365000 + next(self.ids), "symbol": option["symbol"],
            "price": plain(price, 1), "quantity": plain(quantity, 2), "executedQty": "0.00", "fee": "0",
            "side": side, "type": "LIMIT", "timeInForce": time_in_force,
            "reduceOnly": q.get("reduceOnly", "false") == "true", "postOnly": q.get("postOnly", "false") == "true",
            "createTime": stamp, "updateTime": stamp, "status": "ACCEPTED", "avgPrice": "0", "source": "API",
            "clientOrderId": client_id, "priceScale": option["priceScale"],
            "quantityScale": option["quantityScale"], "optionSide": option["side"],
            "quoteAsset": option["quoteAsset"], "mmp": q.get("isMmp", "false") == "true",
        }
        self.option_orders.append(order)
        self.emit_option_order_update(request.headers.get("X-MBX-APIKEY"), order, "ACCEPTED")
        if response_type == "ACK":
            # "ACK", "RESULT", Default "ACK": the acknowledgement carries
            # neither status nor client id nor time in force.
            return {"orderId": order["orderId"], "symbol": order["symbol"], "price": order["price"],
                    "quantity": order["quantity"], "side": side, "type": "LIMIT", "createDate": stamp,
                    "reduceOnly": order["reduceOnly"], "postOnly": order["postOnly"], "mmp": order["mmp"]}
        return self.option_record(order, "new")

    # DELETE /eapi/v1/order (TRADE): by orderId or the client's id
    def option_cancel_order(self, request: web.Request) -> dict:
        self.signed(request)
        q = request.query
        symbol = self.option(q.get("symbol"))["symbol"]
        client_id = q.get("clientOrderId", q.get("origClientOrderId"))
        if "orderId" not in q and client_id is None:
            raise BinanceError(-1102, "Param 'origClientOrderId' or 'orderId' must be sent, but both were "
                                      "empty/null!")
        for order in self.option_orders:
            if order["symbol"] != symbol:
                continue
            if ("orderId" in q and str(order["orderId"]) == q["orderId"]) or \
                    (client_id is not None and order["clientOrderId"] == client_id):
                self.option_orders.remove(order)
                self.ended_order("option", dict(order, status="CANCELLED", updateTime=now_ms()))
                self.emit_option_order_update(request.headers.get("X-MBX-APIKEY"), order, "CANCELLED")
                return self.option_record(dict(order, status="CANCELLED", updateTime=now_ms()), "cancel")
        raise BinanceError(-2011)

    # GET /eapi/v1/openOrders (USER_DATA)
    def option_open_orders(self, request: web.Request) -> list:
        self.signed(request)
        q = request.query
        symbol = q.get("symbol")
        if symbol is not None:
            self.option(symbol)
        limit = q.get("limit", "100")
        if not limit.isdigit() or not 1 <= int(limit) <= 1000:
            raise BinanceError(-1100, "Illegal characters found in parameter 'limit'.")
        out = [self.option_record(o, "open") for o in self.option_orders
               if (symbol is None or o["symbol"] == symbol)
               and ("orderId" not in q or str(o["orderId"]) >= q["orderId"])
               and ("startTime" not in q or o["createTime"] >= int(q["startTime"]))
               and ("endTime" not in q or o["createTime"] <= int(q["endTime"]))]
        return out[:int(limit)]

    # DELETE /eapi/v1/allOpenOrders (TRADE)
    def option_cancel_all(self, request: web.Request) -> dict:
        self.signed(request)
        symbol = self.option(request.query.get("symbol"))["symbol"]
        for order in [o for o in self.option_orders if o["symbol"] == symbol]:
            self.ended_order("option", dict(order, status="CANCELLED", updateTime=now_ms()))
        self.option_orders = [o for o in self.option_orders if o["symbol"] != symbol]
        return {"code": 0, "msg": "success"}

    # GET /eapi/v1/position (USER_DATA): the positions held, one per symbol
    # (https://developers.binance.com/docs/derivatives/options-trading/trade/Option-Position-Information)
    def option_position(self, request: web.Request) -> list:
        self.signed(request)
        symbol = request.query.get("symbol")
        if symbol is not None:
            self.option(symbol)
        out = []
        for name, held in self.option_positions.items():
            if symbol is not None and name != symbol:
                continue
            option = self.option(name)
            mark = OPTION_MARK.get(option["underlying"], Decimal(100))
            quantity, entry = held["quantity"], held["entry"]
            cost = entry * quantity
            profit = (mark - entry) * quantity
            record = {"entryPrice": plain(entry, 4), "symbol": name,
                      "side": "LONG" if quantity > 0 else "SHORT", "quantity": plain(quantity, 2),
                      "reducibleQty": plain(abs(quantity), 2), "markValue": plain(mark * quantity, 5),
                      "ror": plain(profit / abs(cost), 4) if cost else "0", "unrealizedPNL": plain(profit, 5),
                      "markPrice": plain(mark, 4), "strikePrice": option["strikePrice"],
                      "positionCost": plain(cost, 4), "expiryDate": option["expiryDate"],
                      "priceScale": option["priceScale"], "quantityScale": option["quantityScale"],
                      "optionSide": option["side"], "quoteAsset": option["quoteAsset"], "time": now_ms(),
                      "bidQuantity": "0.0000", "askQuantity": "0.0000"}
            # The two documented examples: the older one without the time and
            # the order quantities, the current one without the reducible
            # quantity, the return and the cost.
            dropped = ("time", "bidQuantity", "askQuantity") if self.option_position_shape == "older" \
                else ("reducibleQty", "ror", "positionCost")
            out.append({k: v for k, v in record.items() if k not in dropped})
        return out

    # GET /eapi/v1/account (TRADE), GET /eapi/v1/marginAccount (USER_DATA): the
    # account's USDT under "asset", with the greeks of each underlying
    # (https://developers.binance.com/docs/derivatives/option/account,
    # https://developers.binance.com/docs/derivatives/options-trading/account)
    def option_account(self, request: web.Request, margin: bool) -> dict:
        self.signed(request)
        assets = []
        for coin in self.coins:
            if coin["coin"] != "USDT":
                continue
            balance = Decimal(coin["free"]) + Decimal(coin["locked"])
            entry = {"asset": "USDT", "marginBalance": plain(balance), "equity": plain(balance),
                     "available": plain(Decimal(coin["free"]))}
            if margin:
                entry.update({"initialMargin": plain(Decimal(coin["locked"])), "maintMargin": "0.00000000",
                              "unrealizedPNL": "0.00000000", "adjustedEquity": plain(balance)})
            else:
                entry.update({"locked": plain(Decimal(coin["locked"])), "unrealizedPNL": "0.00000000"})
            assets.append(entry)
        greeks = [{"underlying": u, "delta": "0", "gamma": "0", "theta": "0", "vega": "0"}
                  for u in sorted({o["underlying"] for o in self.options_info["optionSymbols"]})]
        reply = {"asset": assets, "greek": greeks, "time": now_ms()}
        if margin:
            reply.update({"canTrade": True, "canDeposit": True, "canWithdraw": True, "reduceOnly": False})
        else:
            reply["riskLevel"] = "NORMAL"
        return reply
