"""The order queries of the fake Binance, written from Binance's public API
documentation, not from the connector it tests: one order, open or ended,
by the exchange's id or the client's id, on every market.

  GET /api/v3/order              https://developers.binance.com/docs/binance-spot-api-docs/rest-api/trading-endpoints#query-order-user_data
  GET /sapi/v1/margin/order      https://developers.binance.com/docs/margin_trading/trade/Query-Margin-Account-Order
  GET /fapi/v1/order, /dapi/v1/order
                                 https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Query-Order
  GET /eapi/v1/order             https://developers.binance.com/docs/derivatives/option/trade/Query-Single-Order
  GET /fapi/v1/algoOrder, /dapi/v1/algoOrder
                                 https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/Query-Algo-Order

An order the account never placed (or one the fake no longer keeps) is
refused with -2013 "Order does not exist.", as Binance does. Ended orders
(filled, cancelled) are kept for these queries.

Commands:
  {"cmd": "fill_order", "market": "usdm", "orderId": 1001 | "clientOrderId": "..", "price": "28950",
   "quantity": "0.004", "told": true}
      fills a resting order whole at its price, or on the futures and options
      markets at "price" (a limit that traded better) and, with "quantity",
      only that much of it (the order rests on, partly filled); the position
      moves; the account's connected user-data sessions are told as Binance
      would (the order's fill, then the position's account events) unless
      "told" is false; "reached" says how many sessions there are
  {"cmd": "expire_order", "market": "usdm", "orderId": 1001 | "clientOrderId": ".."}
      a resting futures order expires (as a time-in-force or the venue ends
      it), with what it filled so far: ORDER_TRADE_UPDATE with "X" EXPIRED
  {"cmd": "trigger_algo", "algoId": 1001 | "clientAlgoId": "..",
   "order_updates": true, "finished": true}
      a conditional order (USD-M or COIN-M) triggers: ALGO_UPDATE TRIGGERED names its
      order in the matching engine ("ai", an order of its own id and client
      id), which fills at the mark price: that order's ORDER_TRADE_UPDATE
      NEW and FILLED (unless "order_updates" is false), ALGO_UPDATE FINISHED
      with what it filled ("aq", "ap"; unless "finished" is false), and the
      position's ACCOUNT_UPDATE. A Close-All order ("closePosition") closes
      the long for a SELL and the short for a BUY; with none to close it is
      rejected instead: ALGO_UPDATE TRIGGERING, then REJECTED with "rm"
      (answered as {"rejected": reason})
  {"cmd": "trigger_stop", "market": "spot", "orderId": 1001 | "clientOrderId": "..", "told_trigger": true}
      a waiting spot or margin stop (STOP_LOSS, TAKE_PROFIT and their _LIMIT
      kinds) triggers. The executionReport tells a trigger only by the order
      starting to work: "x" and "X" NEW again, now with "w" true and its
      working time "W" (left out when "told_trigger" is false). A STOP_LOSS
      or TAKE_PROFIT then fills whole at the book's price ("x" TRADE, "X"
      FILLED, "o" still its own type); a _LIMIT kind rests at its price, for
      fill_order to fill
  {"cmd": "end_algo", "algoId": 1001 | "clientAlgoId": "..", "status": "CANCELED" | "EXPIRED" | "REJECTED",
   "reason": ".."}
      a waiting conditional order ends without a fill, by itself as
      ALGO_ENDS tells: cancelled by the user in Binance's app, expired (the
      system cancelled it), or denied by the matching engine at its trigger
      (a margin check failed; "reason" is its "rm"); the ALGO_UPDATE steps
      go to the account's sessions ("reached" says how many there are) and
      the Algo Order API answers the order in its last status
"""

from __future__ import annotations

from decimal import Decimal

from aiohttp import web

from tests.fakes.binance_common import BinanceError, now_ms, plain

FUTURES_MARKETS = ("usdm", "coinm")
# Spot and margin stop kinds: they wait, not working, for their stopPrice.
SPOT_STOP_TYPES = ("STOP_LOSS", "TAKE_PROFIT", "STOP_LOSS_LIMIT", "TAKE_PROFIT_LIMIT")

# How a conditional order that waits for its trigger ends without a fill, by
# the ALGO_UPDATE statuses of
# https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Algo-Order-Update:
# the steps told, in order. CANCELED is the user's cancel, in the app as over
# the API; EXPIRED is "canceled by the system"; REJECTED is "denied by the
# matching engine, such as in scenarios of margin check failures", which it
# can only be once TRIGGERING forwarded it there.
ALGO_ENDS = {"CANCELED": ("CANCELED",), "EXPIRED": ("EXPIRED",), "REJECTED": ("TRIGGERING", "REJECTED")}
# The reason ("rm") of a rejection when the command names none.
MARGIN_REJECTION = "Margin is insufficient."


class QueriesMixin:
    def reset_queries(self) -> None:
        # Orders that ended, per market ("algo": the futures markets' conditional orders), oldest first.
        self.ended: dict[str, list[dict]] = {m: [] for m in ("spot", "margin", "usdm", "coinm", "option", "algo")}
        # The spot and cross-margin accounts' trades, oldest first.
        self.trades: dict[str, list[dict]] = {"spot": [], "margin": []}

    def add_query_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        for market, path in (("spot", "/api/v3/order"), ("margin", "/sapi/v1/margin/order"),
                             ("usdm", "/fapi/v1/order"), ("coinm", "/dapi/v1/order"), ("option", "/eapi/v1/order")):
            add("GET", path, self.wrap(self.query_order, market))
        add("GET", "/fapi/v1/algoOrder", self.wrap(self.query_algo_order, "usdm"))
        add("GET", "/dapi/v1/algoOrder", self.wrap(self.query_algo_order, "coinm"))
        add("GET", "/api/v3/myTrades", self.wrap(self.account_trades, "spot"))
        add("GET", "/sapi/v1/margin/myTrades", self.wrap(self.account_trades, "margin"))

    def ended_order(self, market: str, order: dict) -> None:
        self.ended[market].append(order)

    def resting_orders(self, market: str) -> list[dict]:
        if market in ("spot", "margin"):
            return self.orders[market]
        if market == "option":
            return self.option_orders
        return self.futures_orders[market]

    def find_any(self, market: str, order_id: str | None, client_id: str | None) -> dict | None:
        """The newest order of the market with that id, resting or ended."""
        for order in reversed(self.ended[market] + self.resting_orders(market)):
            if order_id is not None and str(order["orderId"]) == order_id:
                return order
            if client_id is not None and order["clientOrderId"] == client_id:
                return order
        return None

    # GET /api/v3/order, /sapi/v1/margin/order, /fapi/v1/order, /dapi/v1/order, /eapi/v1/order (USER_DATA)
    def query_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        q = request.query
        symbol = q.get("symbol")
        if market in ("spot", "margin"):
            if symbol is None or self.symbol(symbol) is None:
                raise BinanceError(-1121)
        elif market == "option":
            symbol = self.option(symbol)["symbol"]
        else:
            symbol = self.contract(market, symbol)["symbol"]
        # Options name the client's id "clientOrderId", the others "origClientOrderId".
        client_key = "clientOrderId" if market == "option" else "origClientOrderId"
        order_id, client_id = q.get("orderId"), q.get(client_key)
        if order_id is None and client_id is None:
            raise BinanceError(-1102, f"Param '{client_key}' or 'orderId' must be sent, but both were empty/null!")
        order = self.find_any(market, order_id, client_id)
        if order is None or order["symbol"] != symbol or self.queried_too_soon(order.get("time", 0)):
            raise BinanceError(-2013)
        if market in ("spot", "margin"):
            return self.order_record(market, order)
        if market == "option":
            return self.option_record(order, "query")
        return self.futures_record(market, order, "query")

    # GET /api/v3/myTrades, /sapi/v1/margin/myTrades (USER_DATA): the
    # account's trades of a symbol, of one order with "orderId".
    def account_trades(self, request: web.Request, market: str) -> list:
        self.signed(request)
        q = request.query
        symbol = q.get("symbol")
        if symbol is None or self.symbol(symbol) is None:
            raise BinanceError(-1121)
        order_id = q.get("orderId")
        return [t for t in self.trades[market]
                if t["symbol"] == symbol and (order_id is None or str(t["orderId"]) == order_id)]

    def algo_record(self, order: dict) -> dict:
        record = {k: v for k, v in order.items() if not k.startswith("_")}
        record.setdefault("actualOrderId", "")
        record.setdefault("actualPrice", "0.00000")
        return record

    # GET /fapi/v1/algoOrder, /dapi/v1/algoOrder (USER_DATA)
    def query_algo_order(self, request: web.Request, market: str) -> dict:
        self.signed(request)
        algo_id = self.query_key(request.query, "algoId")
        client_id = self.query_key(request.query, "clientAlgoId")
        if algo_id is None and client_id is None:
            raise BinanceError(-1102, "Param 'clientAlgoId' or 'algoId' must be sent, but both were empty/null!")
        for order in reversed(self.ended["algo"] + self.algo_orders):
            if order["_market"] != market:
                continue
            if (algo_id is not None and str(order["algoId"]) == algo_id) or \
                    (client_id is not None and order["clientAlgoId"] == client_id):
                if self.queried_too_soon(order.get("createTime", 0)):
                    break
                return self.algo_record(order)
        raise BinanceError(-2013)

    # --- scripted fills ----------------------------------------------------------

    def queries_command(self, cmd: dict):
        name = cmd.get("cmd")
        if name == "fill_order":
            return self.fill_order(cmd["market"], cmd.get("orderId"), cmd.get("clientOrderId"), cmd.get("price"),
                                   cmd.get("quantity"), bool(cmd.get("told", True)))
        if name == "expire_order":
            return self.expire_order(cmd["market"], cmd.get("orderId"), cmd.get("clientOrderId"))
        if name == "trigger_algo":
            return self.trigger_algo(cmd.get("algoId"), cmd.get("clientAlgoId"), cmd.get("order_updates", True),
                                     cmd.get("finished", True))
        if name == "trigger_stop":
            return self.trigger_stop(cmd["market"], cmd.get("orderId"), cmd.get("clientOrderId"),
                                     bool(cmd.get("told_trigger", True)))
        if name == "end_algo":
            return self.end_algo(cmd.get("algoId"), cmd.get("clientAlgoId"), str(cmd["status"]),
                                 str(cmd.get("reason", MARGIN_REJECTION)))
        return None

    def sessions_of(self, market: str) -> int:
        return sum(1 for s in self.streams.sessions if s.props.get("market") == market)

    def resting_order(self, market: str, order_id, client_id) -> dict:
        for candidate in self.resting_orders(market):
            if (order_id is not None and str(candidate["orderId"]) == str(order_id)) or \
                    (client_id is not None and candidate["clientOrderId"] == client_id):
                return candidate
        raise KeyError(f"no resting {market} order {order_id or client_id}")

    @staticmethod
    def executed(order: dict, piece: Decimal, price: Decimal) -> tuple[Decimal, Decimal]:
        """The order's filled quantity and average price once `piece` more filled at `price`."""
        done = Decimal(order["executedQty"])
        total = done + piece
        return total, (Decimal(order.get("avgPrice") or "0") * done + price * piece) / total

    def fill_order(self, market: str, order_id, client_id, at: str | None = None, quantity: str | None = None,
                   told: bool = True) -> dict:
        order = self.resting_order(market, order_id, client_id)
        resting = self.resting_orders(market)
        stamp = now_ms()
        api_key = self.listen_owner_of(market) if told else None
        reached = self.sessions_of(market)
        if market in ("spot", "margin"):
            resting.remove(order)
            filled = dict(order, status="FILLED", executedQty=order["origQty"], updateTime=stamp,
                          cummulativeQuoteQty=plain(Decimal(order["origQty"]) * Decimal(order["price"])))
            self.ended_order(market, filled)
            trade = self.book_trade(market, filled, Decimal(order["origQty"]), Decimal(order["price"]), maker=True)
            if told:
                self.emit_execution(api_key, market, filled, "FILLED", "TRADE", trade=trade)
            return {"reached": reached, "order": {k: v for k, v in filled.items() if not k.startswith("_")}}
        size = Decimal(order["quantity" if market == "option" else "origQty"])
        piece = Decimal(quantity) if quantity is not None else size - Decimal(order["executedQty"])
        price = Decimal(at or order["price"])
        total, average = self.executed(order, piece, price)
        if piece <= 0 or total > size:
            raise KeyError(f"{market} order {order_id or client_id} cannot fill {piece} more")
        status = "FILLED" if total == size else "PARTIALLY_FILLED"
        order.update(status=status, executedQty=plain(total), avgPrice=plain(average), updateTime=stamp)
        if market != "option":
            order["cumQty"] = plain(total)
        if status == "FILLED":
            resting.remove(order)
            self.ended_order(market, order)
        if market == "option":
            self.move_option_position(order["symbol"], order["side"], piece, price)
            if told:
                self.emit_option_order_update(api_key, order, status, (piece, price))
                self.emit_option_account_update(api_key, [
                    {"symbol": name, "quantity": held["quantity"], "entryPrice": held["entry"]}
                    for name, held in self.option_positions.items() if name == order["symbol"]])
        else:
            self.move_position(market, order["symbol"], order["side"], order["positionSide"], piece, price)
            if told:
                self.emit_order_update(api_key, market, order, status, (piece, price))
                held = self.positions[market][(order["symbol"], order["positionSide"])]
                self.emit_account_update(api_key, market, order["symbol"], order["positionSide"], held["amount"],
                                         held["entry"])
        return {"reached": reached, "order": {k: v for k, v in order.items() if not k.startswith("_")}}

    def trigger_stop(self, market: str, order_id, client_id, told_trigger: bool) -> dict:
        if market not in ("spot", "margin"):
            raise KeyError(f"{market} stops are algo orders: trigger_algo")
        order = self.resting_order(market, order_id, client_id)
        if order["type"] not in SPOT_STOP_TYPES or order["isWorking"]:
            raise KeyError(f"{market} order {order_id or client_id} is no waiting stop")
        stamp = now_ms()
        order.update(isWorking=True, workingTime=stamp, updateTime=stamp)
        api_key = self.listen_owner_of(market)
        reached = self.sessions_of(market)
        if told_trigger:
            self.emit_execution(api_key, market, order, "NEW", "NEW")
        if order["type"].endswith("_LIMIT"):
            return {"reached": reached, "order": dict(order)}
        # A market order now: it takes the book at once.
        self.resting_orders(market).remove(order)
        quantity = Decimal(order["origQty"])
        price = self.mark_of(market, order["symbol"])
        filled = dict(order, status="FILLED", executedQty=order["origQty"], updateTime=stamp, isWorking=False,
                      cummulativeQuoteQty=plain(quantity * price))
        self.ended_order(market, filled)
        trade = self.book_trade(market, filled, quantity, price, maker=False)
        self.emit_execution(api_key, market, filled, "FILLED", "TRADE", trade=trade)
        return {"reached": reached, "order": filled}

    def expire_order(self, market: str, order_id, client_id) -> dict:
        if market not in FUTURES_MARKETS:
            raise KeyError(f"{market} orders do not expire here")
        order = self.resting_order(market, order_id, client_id)
        self.resting_orders(market).remove(order)
        expired = dict(order, status="EXPIRED", updateTime=now_ms())
        self.ended_order(market, expired)
        self.emit_order_update(self.listen_owner_of(market), market, expired, "EXPIRED")
        return {"order": {k: v for k, v in expired.items() if not k.startswith("_")}}

    def waiting_algo(self, algo_id, client_id) -> dict:
        """A conditional order still waiting for its trigger, by either id."""
        found = None
        for order in self.algo_orders:
            if (algo_id is not None and str(order["algoId"]) == str(algo_id)) or \
                    (client_id is not None and order["clientAlgoId"] == client_id):
                found = order
        if found is None:
            raise KeyError(f"no waiting conditional order {algo_id or client_id}")
        return found

    def end_algo(self, algo_id, client_id, status: str, reason: str) -> dict:
        steps = ALGO_ENDS.get(status)
        if steps is None:
            raise KeyError(f"a waiting conditional order does not end {status!r}; it ends one of {sorted(ALGO_ENDS)}")
        found = self.waiting_algo(algo_id, client_id)
        self.algo_orders.remove(found)
        ended = self.algo_ended(self.listen_owner_of(found["_market"]), found, status, reason, now_ms())
        return {"reached": self.sessions_of(found["_market"]), "status": status, "order": self.algo_record(ended)}

    def algo_ended(self, api_key: str | None, found: dict, status: str, reason: str, stamp: int) -> dict:
        """Keeps a conditional order (taken off the waiting ones) ended as
        `status` and tells its ALGO_ENDS steps: the order as it ended."""
        # Only a rejection happens at the trigger, and only it has a reason.
        triggered = {"triggerTime": stamp} if status == "REJECTED" else {}
        ended = dict(found, algoStatus=status, updateTime=stamp, **triggered)
        if status == "REJECTED":
            ended["_reject"] = reason
        self.ended_order("algo", ended)
        for step in ALGO_ENDS[status][:-1]:
            self.emit_algo_update(api_key, dict(found, algoStatus=step, **triggered))
        self.emit_algo_update(api_key, ended)
        return ended

    def trigger_algo(self, algo_id, client_id, order_updates: bool = True, finished_event: bool = True) -> dict:
        found = self.waiting_algo(algo_id, client_id)
        self.algo_orders.remove(found)
        market = found["_market"]
        stamp = now_ms()
        api_key = self.listen_owner_of(market)
        mark = Decimal(self.mark_of(market, found["symbol"]))
        quantity = Decimal(found["quantity"])
        if found["closePosition"]:
            # Close-All: "close all current long position (if SELL) or current
            # short position (if BUY)"; the other side's position stays.
            held = self.positions[market].get((found["symbol"], found["positionSide"]), {"amount": Decimal(0)})
            closing = held["amount"] > 0 if found["side"] == "SELL" else held["amount"] < 0
            quantity = abs(held["amount"]) if closing else Decimal(0)
            if quantity == 0:
                return self.reject_triggered_algo(api_key, found, stamp)
        contract = self.contract(market, found["symbol"])
        # USD-M quantities are in the coin, COIN-M's contracts of contractSize USD.
        precision = 1 if market == "coinm" else 2
        placed = {
            "clientOrderId": f"fake{next(self.ids)}", "cumQty": plain(quantity, 3),
            "cumQuote": plain(quantity * mark, 5),
            "cumBase": plain(quantity * contract.get("contractSize", 1) / mark, 8),
            "executedQty": plain(quantity, 3), "orderId": next(self.ids),
            "avgPrice": plain(mark, precision), "origQty": plain(quantity, 3), "price": "0",
            "reduceOnly": found["reduceOnly"], "side": found["side"], "positionSide": found["positionSide"],
            "status": "FILLED", "stopPrice": found["triggerPrice"], "closePosition": found["closePosition"],
            "symbol": found["symbol"], "pair": contract.get("pair", found["symbol"]),
            "timeInForce": found["timeInForce"], "type": "MARKET", "origType": found["orderType"],
            "updateTime": stamp, "time": stamp, "workingType": found["workingType"],
            "priceProtect": found["priceProtect"], "priceMatch": "NONE", "selfTradePreventionMode": "EXPIRE_MAKER",
            "goodTillDate": 0,
        }
        self.ended_order(market, placed)
        finished = dict(found, algoStatus="FINISHED", actualOrderId=str(placed["orderId"]),
                        actualPrice=placed["avgPrice"], updateTime=stamp, triggerTime=stamp,
                        _executed=placed["executedQty"], _average=placed["avgPrice"])
        self.ended_order("algo", finished)
        self.move_position(market, found["symbol"], found["side"], found["positionSide"], quantity, mark)
        reached = self.sessions_of(market)
        self.emit_algo_update(api_key, dict(finished, algoStatus="TRIGGERED", _executed="0", _average="0"))
        if order_updates:
            self.emit_order_update(api_key, market, dict(placed, status="NEW", executedQty="0", cumQty="0",
                                                         cumQuote="0", cumBase="0", avgPrice="0"), "NEW")
            self.emit_order_update(api_key, market, placed, "FILLED")
        if finished_event:
            self.emit_algo_update(api_key, finished)
        held = self.positions[market][(found["symbol"], found["positionSide"])]
        self.emit_account_update(api_key, market, found["symbol"], found["positionSide"], held["amount"],
                                 held["entry"])
        return {"reached": reached, "orderId": placed["orderId"]}

    def reject_triggered_algo(self, api_key: str | None, found: dict, stamp: int) -> dict:
        """A triggered order the matching engine denies: ALGO_UPDATE TRIGGERING
        (forwarded to the matching engine), then REJECTED with its reason
        "rm"; nothing fills and the position stays."""
        rejected = self.algo_ended(api_key, found, "REJECTED", "Reduce Only reject", stamp)
        return {"reached": self.sessions_of(found["_market"]), "rejected": rejected["_reject"]}

    def listen_owner_of(self, market: str) -> str | None:
        for key, owner in self.listen_keys.items():
            if owner == market:
                return self.listen_key_owner.get(key)
        # Spot and margin subscribe on the WebSocket API.
        for session in self.streams.sessions:
            for api_key, (_, subscribed) in session.props.get("subscriptions", {}).items():
                if subscribed == market:
                    return api_key
        return "test-key"
