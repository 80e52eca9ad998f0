"""The stream side of the fake Binance, written from Binance's public API
documentation (https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams,
.../user-data-stream and the futures pages), not from the connector it tests.

Public streams ("/ws" on the spot and COIN-M stream hosts; "/market/ws" and
"/public/ws" on USD-M and options, fstream.binance.com and the test network's
fstream.binancefuture.com): requests
{"method": "SUBSCRIBE" | "UNSUBSCRIBE" | "LIST_SUBSCRIPTIONS" | "SET_PROPERTY", "params": [...], "id": n}
are answered {"result": null, "id": n}, or with Binance's error reply
{"code": 2, "msg": "...", "id": n}. With the "combined" property set, events go
out as {"stream": name, "data": event}, raw otherwise.

User-data streams ("/ws/<listen key>", USD-M and options
"/private/ws/<listen key>"): the key must be one the REST interface
handed out and not closed; the session then gets the account's events of its
market unasked.

The WebSocket API ("/ws-api/v3", .../websocket-api/user-data-stream-requests)
serves the spot and cross-margin accounts' events since their listen keys were
retired: requests {"id", "method", "params"} are answered
{"id", "status": 200, "result": ..} or {"id", "status": 4xx, "error": {"code", "msg"}}.
  userDataStream.subscribe.signature  {"apiKey", "timestamp", "signature", "recvWindow"?}: the HMAC-SHA256
      (hex) under the key's secret of the parameters but "signature", sorted by name as "k=v&..";
      subscribes the spot account
  userDataStream.subscribe.listenToken  {"listenToken"}: a token of POST /sapi/v1/userListenToken not past
      its expiry (else -1209); subscribes the margin account
  userDataStream.unsubscribe  {"subscriptionId"?}: ends one or every subscription with "eventStreamTerminated"
  session.subscriptions
One subscription per account on a connection. Events go out as
{"subscriptionId": n, "event": {...}}; a scripted login refusal
(stream_refuse_login) refuses the next subscribe requests (-2015). Orders placed or cancelled over REST emit "executionReport"
(spot, cross margin) or "ORDER_TRADE_UPDATE" (futures, with an "ACCOUNT_UPDATE"
when a fill moves the position; options, with the order in a list under "o"
and a sell's quantities negative: https://developers.binance.com/docs/derivatives/option/user-data-streams).

Commands:
  {"cmd": "stream_push", "path": "/ws", "topic": "btcusdt@trade", "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/ws"}           cut the connections without a close frame
  {"cmd": "stream_outage", "path": "/ws/<key>", "seconds": 1.0}
                                                  cut them and refuse new ones (HTTP 503) for a while
  {"cmd": "stream_refuse_login", "times": N | null, "ret_msg": ...}
                                                  refuse the next listen keys (-2015, the text given)
  {"cmd": "stream_refuse", "topic": "...", "ret_msg": "..."}
  {"cmd": "stream_state"}                         sessions, their topics and every frame received
  {"cmd": "expire_listen_key", "market": "usdm" | "coinm" | "option"}
                                                  the market's listen keys lapse: every connection on one
                                                  is told "listenKeyExpired" (in the market's documented
                                                  shape) and hears nothing more; the next key request
                                                  hands out a new key
  {"cmd": "ws_api_terminate", "event": "eventStreamTerminated" | "serverShutdown"}
                                                  end the WebSocket API's subscriptions (as an expired
                                                  listen token does) or announce a shutdown, the link kept
  {"cmd": "depth_push", "market": "spot", "symbol": "BTCUSDT", "topic": "btcusdt@depth@100ms", "gap": false,
   "b": [["100.5", "2"]], "a": [["101.5", "0"]]}
      the next depth update of the symbol's book (the REST snapshot follows the
      same sequence); with "gap" a few update ids are skipped first; "b" and
      "a", when given, are the update's levels as they go out. The
      options book ("market": "option", "path": "/public/ws") sends
      Binance's options depth event: "u" and the previous update's "pu", no "U".
"""

from __future__ import annotations

import hashlib
import hmac
import itertools
from decimal import Decimal

from aiohttp import web

from tests.fakes.binance_common import now_ms, plain
from tests.fakes.harness import StreamHub, StreamSession

USER_EVENTS = {
    "spot": {"executionReport", "outboundAccountPosition", "balanceUpdate"},
    "margin": {"executionReport", "outboundAccountPosition", "balanceUpdate"},
    "usdm": {"ORDER_TRADE_UPDATE", "ACCOUNT_UPDATE", "ALGO_UPDATE"},
    "coinm": {"ORDER_TRADE_UPDATE", "ACCOUNT_UPDATE", "ALGO_UPDATE"},
    "option": {"ORDER_TRADE_UPDATE", "ACCOUNT_UPDATE", "BALANCE_POSITION_UPDATE", "GREEK_UPDATE"},
}
FIRST_UPDATE_ID = 1027024
WS_API_PATH = "/ws-api/v3"

# USD-M's production streams since 2026-03-06 (the "/ws" address retired on
# 2026-04-23), and the options streams (formerly nbstream.binance.com/eoptions),
# https://developers.binance.com/docs/derivatives/usds-margined-futures/websocket-market-streams/Important-WebSocket-Change-Notice:
# "/public" serves the books and book tickers, "/market" the other market
# data, "/private" the user-data streams. A stream asked for on the wrong
# path is accepted and never sent, as Binance does.
ROUTED_STREAMS = {"/public/ws": ("@depth", "@bookTicker", "!bookTicker"), "/market/ws": None}


def routed_elsewhere(path: str, topic: str) -> bool:
    if path not in ROUTED_STREAMS:
        return False
    public = any(kind in topic for kind in ROUTED_STREAMS["/public/ws"])
    return public != (path == "/public/ws")


class StreamsMixin:
    def reset_streams(self) -> None:
        if not hasattr(self, "streams"):
            self.streams = StreamHub()
        self.streams.clear()
        self.refused_topics: dict[str, str] = {}
        self.book_seq: dict[tuple[str, str], int] = {}
        self.listen_key_owner: dict[str, str] = {}  # listen key -> API key
        self.trade_ids = itertools.count(1)
        self.execution_ids = itertools.count(1)

    # --- commands --------------------------------------------------------

    def streams_command(self, cmd: dict):
        fault = self.streams.fault_command(cmd, self.refused_topics)
        if fault is not None:
            return fault
        name = cmd.get("cmd")
        if name == "stream_push":
            return {"reached": self.push(cmd["path"], cmd["topic"], cmd["message"], int(cmd.get("count", 1)))}
        if name == "stream_drop":
            return {"dropped": self.streams.drop(cmd.get("path"))}
        if name == "stream_outage":
            return {"dropped": self.streams.outage(cmd["path"], float(cmd["seconds"]))}
        if name == "stream_refuse":
            self.refused_topics[cmd["topic"]] = str(cmd.get("ret_msg", "Invalid request"))
            return {}
        if name == "expire_listen_key":
            return {"expired": self.expire_listen_key(cmd["market"])}
        if name == "ws_api_terminate":
            return {"terminated": self.ws_api_terminate(cmd.get("event", "eventStreamTerminated"))}
        if name == "stream_state":
            return {"sessions": self.streams.state(), "received": self.streams.received,
                    "connections": self.streams.connections}
        if name == "depth_push":
            return self.depth_push(cmd["market"], cmd["symbol"], cmd["topic"], bool(cmd.get("gap", False)),
                                   cmd.get("path", "/ws"), cmd.get("b"), cmd.get("a"))
        return None

    def push(self, path: str, topic: str, message, count: int = 1) -> int:
        reached = 0
        for session in self.streams.sessions:
            if session.path != path or topic not in session.topics or routed_elsewhere(path, topic):
                continue
            framed = {"stream": topic, "data": message} if session.props.get("combined") else message
            if session.path == WS_API_PATH:
                framed = self.ws_api_event(session, session.api_key, message)
            session.push(framed, count)
            reached += 1
        return reached

    # --- order books -------------------------------------------------------

    def book_update_id(self, market: str, symbol: str, fallback: int) -> int:
        return self.book_seq.get((market, symbol), fallback)

    def depth_push(self, market: str, symbol: str, topic: str, gap: bool, path: str,
                   bids: list | None = None, asks: list | None = None) -> dict:
        last = self.book_seq.get((market, symbol), FIRST_UPDATE_ID)
        if gap:
            last += 3  # an update that never reaches the stream
        first = last + 1
        final = first + 2
        self.book_seq[(market, symbol)] = final
        stamp = now_ms()
        event = {"e": "depthUpdate", "E": stamp, "s": symbol, "U": first, "u": final,
                 "b": [["100.5", "2"]], "a": [["101.5", "0"]]}
        if market in ("usdm", "coinm"):
            event.update({"T": stamp - 3, "pu": last})
        elif market == "option":
            event = {"e": "depth", "E": stamp, "T": stamp - 3, "s": symbol, "u": final, "pu": last,
                     "b": [["1200.5", "2"]], "a": [["1210.5", "0.5"]]}
        if bids is not None:
            event["b"] = bids
        if asks is not None:
            event["a"] = asks
        return {"reached": self.push(path, topic, event), "U": first, "u": final, "pu": last}

    # --- sessions ----------------------------------------------------------

    def add_stream_routes(self, app: web.Application) -> None:
        # Spot and COIN-M serve "/ws"; USD-M and options split their streams
        # by kind (ROUTED_STREAMS), on the test network too.
        for base in ("/ws", "/market/ws", "/public/ws", "/private/ws"):
            app.router.add_route("GET", base, self.public_stream)
            app.router.add_route("GET", base + "/{listen_key}", self.user_stream)
        app.router.add_route("GET", WS_API_PATH, self.websocket_api)

    # --- the WebSocket API's user data stream ---------------------------------

    def ws_api_subscribe(self, session: StreamSession, params: dict, method: str) -> tuple[int, dict]:
        """(status, result or error) of a subscribe request."""
        refusal = self.streams.take_login_refusal()
        if refusal is not None:
            return 400, {"code": -2015, "msg": refusal}
        if method == "userDataStream.subscribe.signature":
            api_key = params.get("apiKey")
            signature = params.get("signature")
            stamp = params.get("timestamp")
            if not isinstance(api_key, str) or not isinstance(signature, str) or not isinstance(stamp, int):
                return 400, {"code": -1102, "msg": "Mandatory parameter was not sent, was empty/null, or malformed."}
            secret = self.accounts.get(api_key)
            if secret is None:
                return 400, {"code": -2015, "msg": "Invalid API-key, IP, or permissions for action."}
            payload = "&".join(f"{k}={params[k]}" for k in sorted(params) if k != "signature")
            expected = hmac.new(secret.encode(), payload.encode(), hashlib.sha256).hexdigest()
            if not hmac.compare_digest(expected, signature.lower()):
                return 400, {"code": -1022, "msg": "Signature for this request is not valid."}
            window = params.get("recvWindow", 5000)
            server = now_ms()
            if self.check_timestamps and not (stamp < server + 1000 and server - stamp <= window):
                return 400, {"code": -1021, "msg": "Timestamp for this request is outside of the recvWindow."}
            market = "spot"
        else:
            token = self.listen_tokens.get(params.get("listenToken"))
            if token is None or token["expires"] <= now_ms():
                return 400, {"code": -1209, "msg": "Invalid listenToken."}
            api_key = token["api_key"]
            market = token["market"]
        if session.props.get("subscriptions", {}).get(api_key) is not None:
            return 400, {"code": -1210, "msg": "This account is already subscribed on this connection."}
        subscription = session.props.setdefault("next_subscription", 0)
        session.props["next_subscription"] = subscription + 1
        session.props.setdefault("subscriptions", {})[api_key] = (subscription, market)
        session.api_key = api_key
        session.props["market"] = market
        session.topics.update(USER_EVENTS[market])
        return 200, {"subscriptionId": subscription}

    def ws_api_terminate(self, kind: str) -> int:
        """Ends every WebSocket API subscription as an expired listen token
        does ("eventStreamTerminated"), or announces a shutdown
        ("serverShutdown") and keeps the link open until the client goes."""
        ended = 0
        for session in self.streams.sessions:
            if session.path != WS_API_PATH:
                continue
            if kind == "serverShutdown":
                session.push({"event": {"e": "serverShutdown", "E": now_ms()}})
                ended += 1
                continue
            for subscription, _ in session.props.get("subscriptions", {}).values():
                session.push({"subscriptionId": subscription, "event": {"e": "eventStreamTerminated", "E": now_ms()}})
                ended += 1
            session.props["subscriptions"] = {}
            session.topics.clear()
        return ended

    async def websocket_api(self, request: web.Request) -> web.StreamResponse:
        def on_message(session: StreamSession, frame: dict) -> None:
            request_id = frame.get("id")
            method = frame.get("method")
            params = frame.get("params", {})
            if not isinstance(params, dict):
                status, body = 400, {"code": -1102, "msg": "Invalid request: params must be an object."}
            elif method in ("userDataStream.subscribe.signature", "userDataStream.subscribe.listenToken"):
                status, body = self.ws_api_subscribe(session, params, method)
            elif method == "userDataStream.unsubscribe":
                wanted = params.get("subscriptionId")
                subscriptions = session.props.get("subscriptions", {})
                for api_key, (subscription, _) in list(subscriptions.items()):
                    if wanted is None or wanted == subscription:
                        del subscriptions[api_key]
                        session.push({"subscriptionId": subscription,
                                      "event": {"e": "eventStreamTerminated", "E": now_ms()}})
                if not subscriptions:
                    session.topics.clear()
                status, body = 200, {}
            elif method == "session.subscriptions":
                status, body = 200, [{"subscriptionId": s} for s, _ in
                                     session.props.get("subscriptions", {}).values()]
            elif method in ("userDataStream.start", "userDataStream.ping", "userDataStream.stop"):
                # Retired with the listen keys on 2026-02-20.
                status, body = 400, {"code": -1100, "msg": f"Unknown method '{method}'."}
            else:
                status, body = 400, {"code": -1100, "msg": f"Unknown method '{method}'."}
            answer = {"id": request_id, "status": status}
            answer["result" if status == 200 else "error"] = body
            session.push(answer)

        return await self.streams.serve(request, on_message)

    async def public_stream(self, request: web.Request) -> web.StreamResponse:
        def on_message(session: StreamSession, frame: dict) -> None:
            request_id = frame.get("id")
            if not isinstance(request_id, int) or isinstance(request_id, bool) or request_id < 0:
                session.push({"code": 2, "msg": "Invalid request: request ID must be an unsigned integer",
                              "id": None})
                return
            method = frame.get("method")
            params = frame.get("params", [])
            if method == "SET_PROPERTY":
                if params != ["combined", True] and params != ["combined", False]:
                    session.push({"code": 0, "msg": "Unknown property", "id": request_id})
                    return
                session.props["combined"] = params[1]
                session.push({"result": None, "id": request_id})
            elif method == "LIST_SUBSCRIPTIONS":
                session.push({"result": sorted(session.topics), "id": request_id})
            elif method in ("SUBSCRIBE", "UNSUBSCRIBE"):
                if not isinstance(params, list) or not all(isinstance(p, str) for p in params):
                    session.push({"code": 2, "msg": "Invalid request: params must be a list of strings",
                                  "id": request_id})
                    return
                for name in params:
                    if name in self.refused_topics:
                        session.push({"code": 2, "msg": self.refused_topics[name], "id": request_id})
                        return
                for name in params:
                    if method == "SUBSCRIBE":
                        session.topics.add(name)
                    else:
                        session.topics.discard(name)
                session.push({"result": None, "id": request_id})
            else:
                session.push({"code": 2, "msg": f"Invalid request: unknown variant {method}, expected one of "
                                                "SUBSCRIBE, UNSUBSCRIBE, LIST_SUBSCRIPTIONS, SET_PROPERTY, "
                                                "GET_PROPERTY", "id": request_id})

        return await self.streams.serve(request, on_message)

    async def user_stream(self, request: web.Request) -> web.StreamResponse:
        key = request.match_info["listen_key"]
        market = self.listen_keys.get(key)
        if market is None:
            return web.json_response({"code": -1125, "msg": "This listenKey does not exist."}, status=400)

        def on_open(session: StreamSession) -> None:
            session.topics.update(USER_EVENTS.get(market, set()))
            session.api_key = self.listen_key_owner.get(key)
            session.props["market"] = market
            session.props["listen_key"] = key

        def on_message(session: StreamSession, frame: dict) -> None:
            session.push({"result": None, "id": frame.get("id")})

        return await self.streams.serve(request, on_message, on_open)

    # "listenKeyExpired" as each market documents it: USD-M's in the stream/data
    # envelope, COIN-M's bare, the options' bare with the time as text.
    # https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-User-Data-Stream-Expired
    # https://developers.binance.com/docs/derivatives/coin-margined-futures/user-data-streams/Event-User-Data-Stream-Expired
    # https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-User-Data-Stream-Expired
    @staticmethod
    def listen_key_expired_event(market: str, key: str) -> dict:
        if market == "usdm":
            return {"stream": key, "data": {"e": "listenKeyExpired", "E": now_ms(), "listenKey": key}}
        if market == "option":
            return {"e": "listenKeyExpired", "E": str(now_ms()), "listenKey": key}
        return {"e": "listenKeyExpired", "E": now_ms(), "listenKey": key}

    def expire_listen_key(self, market: str) -> int:
        """How many connections were told their key expired."""
        told = 0
        for key in [k for k, m in self.listen_keys.items() if m == market]:
            del self.listen_keys[key]
            for session in self.streams.sessions:
                if session.props.get("listen_key") != key:
                    continue
                session.push(self.listen_key_expired_event(market, key))
                # Binance sends nothing more on the connection.
                session.topics.clear()
                session.props["market"] = None
                told += 1
        return told

    # --- account events ------------------------------------------------------

    @staticmethod
    def ws_api_event(session: StreamSession, api_key: str | None, event: dict) -> dict:
        subscription, _ = session.props.get("subscriptions", {}).get(api_key, (0, None))
        return {"subscriptionId": subscription, "event": event}

    def emit_user(self, api_key: str | None, market: str, event: dict) -> int:
        reached = 0
        for session in self.streams.sessions:
            if session.path == WS_API_PATH:
                subscribed = session.props.get("subscriptions", {}).get(api_key)
                if subscribed is not None and subscribed[1] == market and event["e"] in session.topics:
                    session.push(self.ws_api_event(session, api_key, event))
                    reached += 1
                continue
            if session.props.get("market") == market and session.api_key == api_key and \
                    event["e"] in session.topics:
                session.push(event)
                reached += 1
        return reached

    # "executionReport" as Binance documents it: "p" is the order's price (0
    # for a MARKET order); a fill ("x": "TRADE") carries its quantity "l",
    # its price "L" and its quote amount "Y", the order's totals "z" and "Z",
    # and the commission of that one trade ("n" in asset "N").
    # https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream#order-update
    def emit_execution(self, api_key: str | None, market: str, order: dict, status: str, execution: str,
                       last_quantity: Decimal | None = None, last_price: Decimal | None = None,
                       trade: dict | None = None) -> None:
        stamp = now_ms()
        filled = Decimal(order.get("executedQty", "0"))
        quote = Decimal(order.get("cummulativeQuoteQty", "0"))
        if execution == "TRADE" and last_quantity is None:
            last_quantity = filled
            last_price = quote / filled if filled else Decimal(0)
        last_quantity = last_quantity or Decimal(0)
        last_price = last_price or Decimal(0)
        # "w": on the book now (a stop waiting for its trigger is not); "W",
        # the working time, only once the order has been placed on the book.
        working = status in ("NEW", "PARTIALLY_FILLED") and order.get("isWorking", True)
        worked = order.get("workingTime", stamp)
        event = {
            "e": "executionReport", "E": stamp, "s": order["symbol"], "c": order["clientOrderId"],
            "S": order["side"], "o": order["type"], "f": order["timeInForce"], "q": order["origQty"],
            "p": order["price"], "P": order.get("stopPrice", "0.00000000"), "F": "0.00000000", "g": -1,
            "C": "", "x": execution, "X": status, "r": "NONE", "i": order["orderId"], "l": plain(last_quantity),
            "z": plain(filled), "L": plain(last_price), "n": trade["commission"] if trade else "0",
            "N": trade["commissionAsset"] if trade else None, "T": stamp,
            "t": trade["id"] if trade else next(self.trade_ids) if execution == "TRADE" else -1,
            "I": next(self.execution_ids),
            "w": working, "m": False, "M": False, "O": order.get("time", stamp), "Z": plain(quote),
            "Y": plain(last_quantity * last_price), "Q": "0.00000000", "W": worked, "V": "EXPIRE_MAKER"}
        if worked < 0:
            del event["W"]
        self.emit_user(api_key, market, event)

    # "ALGO_UPDATE": a conditional order's state in the Algo Order API, on the
    # user-data stream of the order's market (USD-M or COIN-M)
    # (https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Algo-Order-Update)
    # The documented example's keys; "ai", "ap", "aq" and "act" tell the
    # triggered order in the matching engine.
    def emit_algo_update(self, api_key: str | None, order: dict) -> None:
        stamp = now_ms()
        triggered = order.get("actualOrderId", "") not in ("", None) and order["algoStatus"] != "NEW"
        self.emit_user(api_key, order["_market"], {
            "e": "ALGO_UPDATE", "T": stamp, "E": stamp,
            "o": {"caid": order["clientAlgoId"], "aid": order["algoId"], "at": order["algoType"],
                  "o": order["orderType"], "s": order["symbol"], "S": order["side"], "ps": order["positionSide"],
                  "f": order["timeInForce"], "q": order["quantity"], "X": order["algoStatus"],
                  "ai": order.get("actualOrderId", "") if triggered else "",
                  "ap": order.get("_average", "0.00000") if triggered else "0.00000",
                  "aq": order.get("_executed", "0.00000") if triggered else "0.00000",
                  "act": "MARKET" if triggered else "0", "tp": order["triggerPrice"], "p": order["price"],
                  "V": order["selfTradePreventionMode"], "wt": order["workingType"], "pm": order["priceMatch"],
                  "cp": order["closePosition"], "pP": order["priceProtect"], "R": order["reduceOnly"],
                  "tt": order.get("triggerTime", 0), "gtd": order["goodTillDate"],
                  "rm": order.get("_reject", "")}})

    # "ORDER_TRADE_UPDATE" as each market documents it: COIN-M adds the
    # account alias ("i") and the margin asset ("ma"), and has no strategy
    # ids or good-till date. A fill ("x": "TRADE") names its own quantity "l"
    # and price "L"; other events (NEW, CANCELED, EXPIRED) carry "0" there,
    # and every event the order's totals "z" and average price "ap".
    # https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Order-Update
    # https://developers.binance.com/docs/derivatives/coin-margined-futures/user-data-streams/Event-Order-Update
    def emit_order_update(self, api_key: str | None, market: str, order: dict, status: str,
                          fill: tuple[Decimal, Decimal] | None = None) -> None:
        """fill: the (quantity, price) of the fill this event tells; a FILLED order without one
        filled whole at its average price."""
        stamp = now_ms()
        if fill is None and status == "FILLED":
            fill = (Decimal(order["executedQty"]), Decimal(order["avgPrice"]))
        last_quantity, last_price = fill if fill is not None else (Decimal(0), Decimal(0))
        payload = {"s": order["symbol"], "c": order["clientOrderId"], "S": order["side"], "o": order["type"],
                   "f": order["timeInForce"], "q": order["origQty"], "p": order["price"], "ap": order["avgPrice"],
                   "sp": order["stopPrice"], "x": "TRADE" if fill is not None else status, "X": status,
                   "i": order["orderId"], "l": plain(last_quantity), "z": order["executedQty"],
                   "L": plain(last_price), "T": stamp, "t": next(self.trade_ids) if fill is not None else 0,
                   "b": "0", "a": "0", "m": False, "R": order["reduceOnly"], "wt": order["workingType"],
                   "ot": order["origType"], "ps": order["positionSide"], "cp": order["closePosition"], "rp": "0",
                   "pP": False, "si": 0, "ss": 0, "V": "EXPIRE_MAKER", "pm": "NONE", "gtd": 0, "er": "0"}
        event = {"e": "ORDER_TRADE_UPDATE", "E": stamp, "T": stamp}
        if market == "coinm":
            for key in ("si", "ss", "gtd"):
                del payload[key]
            payload["ma"] = order["pair"].removesuffix("USD")
            event["i"] = "SfsR"
        event["o"] = payload
        self.emit_user(api_key, market, event)

    # The options order update: "e" and "ec" are what the order executed and
    # what that cost so far, "fi" the fills this event tells.
    # https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Order-update
    def emit_option_order_update(self, api_key: str | None, order: dict, status: str,
                                 fill: tuple[Decimal, Decimal] | None = None) -> None:
        stamp = now_ms()
        sign = "-" if order["side"] == "SELL" else ""
        executed = order["executedQty"]
        cost = Decimal(executed) * Decimal(order.get("avgPrice") or "0")
        if fill is None and status == "FILLED":
            fill = (Decimal(executed), Decimal(order.get("avgPrice") or "0"))
        fills = [{"t": str(next(self.trade_ids)), "p": plain(fill[1]), "q": plain(fill[0]), "T": stamp,
                  "m": "TAKER", "f": "0"}] if fill is not None and fill[0] else []
        self.emit_user(api_key, "option", {
            "e": "ORDER_TRADE_UPDATE", "E": stamp,
            "o": [{"T": order["createTime"], "t": stamp, "s": order["symbol"], "c": order["clientOrderId"],
                   "oid": str(order["orderId"]), "p": order["price"], "q": sign + order["quantity"], "stp": 0,
                   "r": order["reduceOnly"], "po": order["postOnly"], "S": status,
                   "e": (sign + executed) if Decimal(executed) else "0",
                   "ec": plain(cost) if cost else "0", "f": order["fee"],
                   "tif": order["timeInForce"], "oty": order["type"], "fi": fills}]})

    # The options account's events as Binance sends them today
    # (https://developers.binance.com/docs/derivatives/options-trading/user-data-streams):
    # ACCOUNT_UPDATE with the account's equity only, BALANCE_POSITION_UPDATE
    # with the balance and the positions that changed, GREEK_UPDATE with the
    # greeks of each underlying.
    def emit_option_account_update(self, api_key: str | None, positions: list[dict], reason: str = "ORDER") -> int:
        """positions: {"symbol", "quantity", "entryPrice"} as the fake holds them; how many sessions
        heard of the positions."""
        stamp = now_ms()
        balance = sum((Decimal(c["free"]) + Decimal(c["locked"]) for c in self.coins if c["coin"] == "USDT"),
                      Decimal(0))
        value = sum((Decimal(p["quantity"]) * Decimal(p["entryPrice"]) for p in positions), Decimal(0))
        self.emit_user(api_key, "option", {
            "e": "ACCOUNT_UPDATE", "E": stamp, "T": stamp, "eq": plain(balance), "aeq": plain(balance),
            "b": plain(balance), "m": plain(value), "u": "0", "i": "0", "M": "0"})
        reached = self.emit_user(api_key, "option", {
            "e": "BALANCE_POSITION_UPDATE", "E": stamp, "T": stamp, "m": reason,
            "B": [{"a": "USDT", "b": plain(balance), "bc": "0"}],
            "P": [{"s": p["symbol"], "c": plain(Decimal(p["quantity"])),
                   "p": plain(Decimal(p["quantity"]) * Decimal(p["entryPrice"])),
                   "a": plain(Decimal(p["entryPrice"]))} for p in positions]})
        self.emit_user(api_key, "option", {
            "e": "GREEK_UPDATE", "E": stamp, "T": stamp,
            "G": [{"u": "BTCUSDT", "d": "0.5", "g": "0.0001", "t": "-12.5", "v": "3.2"}]})
        return reached

    def emit_account_update(self, api_key: str | None, market: str, symbol: str, position_side: str,
                            amount: Decimal, entry: Decimal) -> None:
        stamp = now_ms()
        self.emit_user(api_key, market, {
            "e": "ACCOUNT_UPDATE", "E": stamp, "T": stamp,
            "a": {"m": "ORDER", "B": [],
                  "P": [{"s": symbol, "pa": plain(amount), "ep": plain(entry), "bep": plain(entry), "cr": "0",
                         "up": "0", "mt": "cross", "iw": "0", "ps": position_side}]}})
