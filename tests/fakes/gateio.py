"""A fake Gate.io REST interface (API v4: spot, cross margin, the futures of
both settlements, options), written from
Gate.io's public API documentation (https://www.gate.io/docs/developers/apiv4/en/),
not from the connector it tests.

Authentication as Gate.io documents it: the headers KEY, Timestamp (seconds)
and SIGN, the HMAC-SHA512 (hex) under the account's secret of
  method "\\n" path "\\n" raw query "\\n" hex(SHA-512(body)) "\\n" timestamp
over the query and body exactly as received. The fake recomputes every
signature itself; a private route refuses a bad request with Gate.io's error
body {"label": ..., "message": ...}: MISSING_REQUIRED_HEADER, INVALID_KEY,
INVALID_SIGNATURE, REQUEST_EXPIRED (more than 60 s off). Public routes check
a signature when they are given one.

State: the spot currency pairs, the futures contracts and the option
contracts of two underlyings, the open orders of the account (limit orders
rest, market orders fill at once into positions), the cross-margin account. A
client order id ("text") must begin with "t-", as Gate.io requires, and an
order can be named by it wherever its id is taken.

Streams (WSS on the same port): see gateio_streams.py.

Run as a process:  python -m tests.fakes.gateio --port 0 --ca-out ca.pem
Ended orders (filled or cancelled) are kept and answered by the one-order
routes and the listings with status "finished", as Gate.io does: by id; by
the client's text while the order rests (spot), and for futures for 60
seconds after it ended (https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order,
#get-a-single-order-2); options orders by id alone (#get-a-single-order-3).

Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": "secret"}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "open_orders"}
  {"cmd": "fill_order", "text": "t-..."}   fills a resting order (spot, futures or options) by its
                                          text or id, pushing to whoever is subscribed; {"pushed": n}
  {"cmd": "account_state"}                the USDT-settled futures' positions, resting orders and the
                                          price-triggered orders waiting for their trigger
  {"cmd": "trigger_price_order", "id": n, "settle": "usdt", "first": "autoorders"}   the price-triggered
                                          order triggers: Gate.io places its initial order as a futures
                                          order of its own id, whose text is the initial order's ("api"),
                                          not the trigger's; at the market (price 0) it fills at once at
                                          the mark price. The trigger order finishes "succeeded" naming
                                          that order in "trade_id". Both are pushed, futures.autoorders
                                          first unless "first" is "orders"; {"pushed": n, "trade_id": id}
                                          (pushed: the sessions told of the order on futures.orders)
  {"cmd": "set_mark_price", "settle": "usdt", "contract": "BTC_USDT", "price": "29400"}   where the
                                          contract's mark price is (market orders fill there; 30000 unless set)
  {"cmd": "end_price_order", "id": n, "settle": "usdt", "finish_as": "cancelled", "reason": ".."}
                                          the price-triggered order ends without placing anything: cancelled
                                          in Gate.io's app, or "failed" at its trigger (its initial order
                                          could not be placed); pushed on futures.autoorders; {"pushed": n}
  {"cmd": "set_unified_mode", "key": "k", "mode": "classic"}   the account's mode (multi_currency unless set);
                                          a classic account has no unified balances: its coins are
                                          the spot account's (GET /spot/accounts) and its spot orders
                                          name "spot" (or nothing), never "unified"
  {"cmd": "set_contract_count", "settle": "usdt", "count": 250}   lists that many USDT contracts
                                          (the extra ones made up), so the list spans pages
  {"cmd": "set_decimal_contract", "contract": "ETH_USDT", "size_min": "0.1"}   the USDT contract trades
                                          fractions of a contract (enable_decimal), in steps of size_min
  {"cmd": "set_book_mid", "pair": "BTC_USDT", "price": "30100"}   where the spot book's middle is (market
                                          orders fill there; 30000 unless set)
  {"cmd": "set_fee_deduction", "key": "k", "by": "gt"}   spot fees of that account paid in GT ("gt") or
                                          points ("point") in place of the coins traded (None: no deduction)

Decimal sizes (USDT-settled futures, Gate.io's announcements of 2025-12-18
and 2026-02-02): a request with "X-Gate-Size-Decimal: 1" sends and gets
sizes ("size", "left", a position's "size", a contract's order sizes) as
decimal text, fractions on a contract with enable_decimal; without it sizes
are whole numbers, cut toward zero, and a fraction is refused.

Spot coins: an order reserves what it spends (a buy's quote, a market
buy's amount being quote; a sell's base) from the unified account's
available balance into "freeze", refused with BALANCE_NOT_ENOUGH when the
account cannot cover it unless the order borrows ("auto_borrow"); a fill
spends it and credits what was received less its fee; a cancel frees it.
Market orders fill at once at the book's middle: a buy spends its quote
amount on whole steps of the base coin and leaves the rest ("left", quote),
reporting "filled_amount" (base) and "filled_total" (quote).

Spot fees: a fill pays the pair's fee rate ("fee", a percentage) on what it
received, as Gate.io charges them: a buy in the base coin, a sell in the
quote coin ("fee" and "fee_currency", cumulative for the order), unless the
account deducts fees in GT ("gt_fee") or points ("point_fee").
https://www.gate.io/docs/developers/apiv4/en/#order
Faults (script entries) in Gate.io's terms, besides the harness's own:
  {"label": "BALANCE_NOT_ENOUGH", "message": ".."}  Gate.io's error body, HTTP 400 unless "status" is given
                                          ("detail" in place of "message" where given)
  {"reset_in_s": 20}                      with X-Gate-RateLimit-Reset-Timestamp that many seconds ahead
  {"reply_after_s": 0.3}                  the venue acts and pushes at once, its reply goes out that much
                                          later: Gate.io pushes an order as soon as it holds it, and the
                                          push often reaches the client before the reply does
  {"fire": true, "first": "autoorders"}   POST /futures/{settle}/price_orders: the new price-triggered
                                          order triggers at once (as trigger_price_order, "first" alike),
                                          all pushed before the reply; with reply_after_s, fired before
                                          its reply could reach the client
"""

from __future__ import annotations

import asyncio
import copy
import hashlib
import hmac
import itertools
import json
import re
import time
import zlib
from decimal import Decimal

from aiohttp import web

from tests.fakes.gateio_streams import FUTURES_PATHS, SPOT_PATHS, GateIoStreams
from tests.fakes.harness import BODY, FAULT, SIGNATURE_OK, FakeServer, KeyedVenue, decimal_of, run_process


def seconds_to_ms() -> float:
    """The time in seconds, cut (not rounded) to the millisecond, so that
    whole seconds taken from it never run ahead of a later millisecond stamp."""
    return time.time_ns() // 1_000_000 / 1000


MAX_SKEW_SECONDS = 60
GT_PRICE = Decimal("20")  # the quote value of one GT, for fees deducted in GT
PREFIX = "/api/v4"
CLIENT_TEXT = re.compile(r"t-[0-9A-Za-z_.-]{1,28}")

# The fields Gate.io documents for a new futures order (the writable ones of
# its FuturesOrder) and the query of its futures cancels; "settle" is a path
# parameter only. The fake refuses anything else, so that a connector sends
# only what is documented.
# https://www.gate.io/docs/developers/apiv4/en/#create-a-futures-order
FUTURES_ORDER_FIELDS = {"contract", "size", "iceberg", "price", "close", "reduce_only", "tif", "text", "auto_size",
                        "stp_act", "market_order_slip_ratio", "pos_margin_mode", "limit_vip"}
FUTURES_CANCEL_QUERY: dict[str, set[str]] = {"one": set(), "all": {"contract", "side", "exclude_reduce_only", "text"}}
# The query of the price-triggered order list.
# https://www.gate.io/docs/developers/apiv4/en/#list-all-price-triggered-orders-2
PRICE_ORDERS_QUERY = {"status", "contract", "limit", "offset"}

# https://www.gate.io/docs/developers/apiv4/en/#list-all-currency-pairs-supported
CURRENCY_PAIRS = [
    {"id": "BTC_USDT", "base": "BTC", "quote": "USDT", "fee": "0.2", "min_base_amount": "0.0001",
     "min_quote_amount": "3", "amount_precision": 4, "precision": 1, "trade_status": "tradable",
     "sell_start": 1516378650, "buy_start": 1516378650},
    {"id": "ETH_USDT", "base": "ETH", "quote": "USDT", "fee": "0.2", "min_base_amount": "0.001",
     "min_quote_amount": "1", "amount_precision": 3, "precision": 2, "trade_status": "tradable",
     "sell_start": 1516378650, "buy_start": 1516378650},
    {"id": "DOGE_USDT", "base": "DOGE", "quote": "USDT", "fee": "0.2", "min_quote_amount": "3",
     "amount_precision": 1, "precision": 5, "trade_status": "tradable", "sell_start": 0, "buy_start": 0},
]


def contract(name: str, multiplier: str, price_round: str, size_max: int, mark: str) -> dict:
    """A perpetual contract as GET /futures/{settle}/contracts lists it."""
    return {"name": name, "type": "direct" if name.endswith("USDT") else "inverse",
            "quanto_multiplier": multiplier, "ref_discount_rate": "0", "order_price_deviate": "0.5",
            "maintenance_rate": "0.005", "mark_type": "index", "last_price": mark, "mark_price": mark,
            "index_price": mark, "funding_rate_indicative": "0.0001", "mark_price_round": "0.01",
            "funding_offset": 0, "in_delisting": False, "risk_limit_base": "1000000", "interest_rate": "0.0003",
            "order_price_round": price_round, "order_size_min": 1, "ref_rebate_rate": "0.2",
            "funding_interval": 28800, "risk_limit_step": "1000000", "leverage_min": "1", "leverage_max": "100",
            "risk_limit_max": "8000000", "maker_fee_rate": "-0.00025", "taker_fee_rate": "0.00075",
            "funding_rate": "0.0001", "order_size_max": size_max, "funding_next_apply": 1700000000,
            "short_users": 100, "config_change_time": 1600000000, "trade_size": 1000000, "position_size": 5000,
            "long_users": 120, "funding_impact_value": "60000", "orders_limit": 50, "trade_id": 10851092,
            "orderbook_id": 2129638396, "enable_bonus": True, "enable_credit": True, "funding_cap_ratio": "0.75"}


# https://www.gate.io/docs/developers/apiv4/en/#list-all-futures-contracts
CONTRACTS = {
    "usdt": [contract("BTC_USDT", "0.0001", "0.1", 1000000, "30000"),
             contract("ETH_USDT", "0.01", "0.05", 100000, "2000"),
             # Contracts of 1000, 100 and 0.001 coins, for the units checks.
             contract("PEPE_USDT", "1000", "0.0000001", 1000000, "0.00001"),
             contract("ADA_USDT", "100", "0.0001", 1000000, "0.5"),
             contract("YFI_USDT", "0.001", "1", 1000000, "8000")],
    "btc": [contract("BTC_USD", "0", "0.5", 1000000, "30000"),
            contract("ETH_USD", "0", "0.05", 1000000, "2000")],
}
def plain(number: Decimal) -> str:
    return format(number.normalize(), "f")


SIZE_KEYS = ("size", "left", "order_size_min", "order_size_max")


def sizes_out(value, decimal: bool):
    """A USDT-settled answer's sizes as Gate.io writes them: decimal text to a
    client that asks for decimal sizes, else whole numbers cut toward zero."""
    if isinstance(value, list):
        return [sizes_out(v, decimal) for v in value]
    if isinstance(value, dict):
        return {k: (size_out(v, decimal) if k in SIZE_KEYS else sizes_out(v, decimal)) for k, v in value.items()}
    return value


def size_out(value, decimal: bool):
    if isinstance(value, bool) or not isinstance(value, (int, Decimal)):
        return value
    return plain(Decimal(value)) if decimal else int(value)


def pushed_size(value):
    # Sizes as numbers where whole, a fraction of a contract as text.
    if isinstance(value, Decimal):
        return int(value) if value == value.to_integral_value() else plain(value)
    return value


def pushed_sizes(records: list, session) -> list:
    """A futures push's sizes for one connection: decimal text where the
    connection asked for decimal sizes, else whole numbers cut toward zero."""
    return sizes_out(records, session.props.get("decimal_sizes", False))


# Every option of the fake expires 2030-06-28 08:00 UTC.
OPTION_EXPIRY = 1908864000
OPTION_DATE = "20300628"


def option_contract(underlying: str, strike: str, is_call: bool, multiplier: str, mark: str) -> dict:
    """An option as GET /options/contracts lists it."""
    name = f"{underlying}-{OPTION_DATE}-{strike}-{'C' if is_call else 'P'}"
    return {"name": name, "tag": "month", "create_time": 1700000000, "expiration_time": OPTION_EXPIRY,
            "is_call": is_call, "is_active": True, "multiplier": multiplier, "underlying": underlying,
            "underlying_price": "30000", "last_price": mark, "mark_price": mark, "index_price": "30000",
            "maker_fee_rate": "0.0003", "taker_fee_rate": "0.0003", "order_price_round": "0.1",
            "mark_price_round": "0.1", "order_size_min": 1, "order_size_max": 1000, "order_price_deviate": "0.5",
            "ref_discount_rate": "0", "ref_rebate_rate": "0", "orderbook_id": 1, "trade_id": 1, "trade_size": 10,
            "position_size": 10, "orders_limit": 50, "strike_price": strike, "bid1_size": 10,
            "bid1_price": plain(Decimal(mark) - 1), "ask1_size": -10, "ask1_price": plain(Decimal(mark) + 1),
            "mark_price_up": plain(Decimal(mark) * 2), "mark_price_down": "0.1", "settle_fee_rate": "0.00015",
            "settle_limit_fee_rate": "0.1", "price_limit_fee_rate": "0.1", "position_limit": 10000}


# https://www.gate.io/docs/developers/apiv4/en/#list-all-the-contracts-with-specified-underlying-and-expiration-time
OPTION_CONTRACTS = {
    "BTC_USDT": [option_contract("BTC_USDT", "60000", True, "0.01", "125"),
                 option_contract("BTC_USDT", "60000", False, "0.01", "30000")],
    "ETH_USDT": [option_contract("ETH_USDT", "3000", True, "0.1", "20")],
}
# Options of 0.001, 100 and 1000 coins a contract, for the units checks.
OPTION_CONTRACTS["BTC_USDT"].append(option_contract("BTC_USDT", "70000", True, "0.001", "50"))
OPTION_CONTRACTS["ETH_USDT"] += [option_contract("ETH_USDT", "3500", True, "100", "10"),
                                 option_contract("ETH_USDT", "4000", True, "1000", "5")]
BOOK_MID = {"BTC_USDT": Decimal("30000"), "ETH_USDT": Decimal("2000"), "DOGE_USDT": Decimal("0.1")}

MESSAGES = {
    "MISSING_REQUIRED_HEADER": "Missing required header: KEY, Timestamp or SIGN",
    "INVALID_KEY": "Invalid key provided",
    "INVALID_SIGNATURE": "Signature mismatch",
    "REQUEST_EXPIRED": "gap between request Timestamp and server time exceeds 60",
    "INVALID_PARAM_VALUE": "Invalid parameter value",
    "MISSING_REQUIRED_PARAM": "Missing required parameter",
    "INVALID_CURRENCY_PAIR": "Invalid currency pair",
    "ORDER_NOT_FOUND": "Order not found",
    "BALANCE_NOT_ENOUGH": "Not enough balance",
    "INVALID_REQUEST_BODY": "Invalid request body",
}


class GateError(Exception):
    def __init__(self, label: str, status: int = 400, message: str | None = None) -> None:
        super().__init__(label)
        self.label = label
        self.status = status
        self.message = message or MESSAGES.get(label, label)


class FakeGateIo(GateIoStreams, KeyedVenue):
    name = "gateio"
    error_keys = ("label",)
    error_status = 400

    def __init__(self) -> None:
        self.init_streams()
        # Gate.io never gives an id twice, and the client's memory of the
        # trigger orders it placed outlives a reset of the fake.
        self.ids = itertools.count(12345678901)
        super().__init__()

    # --- state ---------------------------------------------------------

    def reset(self) -> None:
        self.reset_streams()
        self.book_mid = dict(BOOK_MID)  # pair -> the middle of its spot book
        self.futures_orders: dict[str, list[dict]] = {"usdt": [], "btc": []}  # resting, oldest first
        self.price_orders: dict[str, list[dict]] = {"usdt": [], "btc": []}  # waiting for their trigger
        self.price_orders_finished: dict[str, list[dict]] = {"usdt": [], "btc": []}
        self.positions: dict[str, dict[str, int]] = {"usdt": {}, "btc": {}}  # contract -> signed size
        self.orders: list[dict] = []  # resting spot orders, oldest first
        self.finished: list[dict] = []  # ended spot orders, oldest first
        self.futures_finished: dict[str, list[dict]] = {"usdt": [], "btc": []}
        self.option_orders: list[dict] = []  # resting, oldest first
        self.option_finished: list[dict] = []
        self.contract_count: dict[str, int] = {}  # settle -> how many contracts are listed
        self.mark_prices: dict[tuple[str, str], str] = {}  # (settle, contract) -> its mark price, where moved
        self.unified_modes: dict[str, str] = {}  # key -> account mode, "multi_currency" unless set
        self.decimal_contracts: dict[str, str] = {}  # USDT contract -> its size step (enable_decimal)
        self.fee_deductions: dict[str, str] = {}  # key -> "gt" or "point": spot fees not taken from the coins
        self.order_keys: dict[str, str | None] = {}  # order id -> the key of the account that placed it
        self.option_positions: dict[str, int] = {}  # contract -> signed size
        self.option_book_ids: dict[str, int] = {}  # contract -> update id of its next snapshot
        self.cross_balances = {
            "USDT": {"available": "10000", "freeze": "0", "borrowed": "0", "interest": "0", "negative_liab": "0",
                     "futures_pos_liab": "0", "equity": "10000", "total_freeze": "0", "total_liab": "0"},
            "BTC": {"available": "0.5", "freeze": "0.1", "borrowed": "0", "interest": "0", "negative_liab": "0",
                    "futures_pos_liab": "0", "equity": "0.6", "total_freeze": "0.1", "total_liab": "0"},
        }

    def venue_command(self, cmd: dict) -> dict:
        if cmd.get("cmd") == "open_orders":
            return {"orders": self.orders}
        if cmd.get("cmd") == "fill_order":
            return {"pushed": self.fill_order(str(cmd["text"]))}
        if cmd.get("cmd") == "account_state":
            # The USDT-settled futures: positions held and orders resting.
            return {"positions": {c: pushed_size(n) for c, n in self.positions["usdt"].items() if n != 0},
                    "orders": [{**copy.deepcopy(o), "size": pushed_size(o["size"]), "left": pushed_size(o["left"])}
                               for o in self.futures_orders["usdt"]],
                    "price_orders": [{**copy.deepcopy(o), "initial": {**o["initial"],
                                                                       "size": pushed_size(o["initial"]["size"])}}
                                     for o in self.price_orders["usdt"]]}
        if cmd.get("cmd") == "trigger_price_order":
            return self.trigger_price_order(cmd.get("settle", "usdt"), str(cmd["id"]),
                                            orders_first=cmd.get("first") == "orders")
        if cmd.get("cmd") == "set_mark_price":
            self.mark_prices[(cmd.get("settle", "usdt"), str(cmd["contract"]))] = plain(Decimal(str(cmd["price"])))
            return {}
        if cmd.get("cmd") == "end_price_order":
            return self.end_price_order(cmd.get("settle", "usdt"), str(cmd["id"]), str(cmd["finish_as"]),
                                        str(cmd.get("reason", "")))
        if cmd.get("cmd") == "set_book_mid":
            self.book_mid[str(cmd["pair"])] = Decimal(str(cmd["price"]))
            return {}
        if cmd.get("cmd") == "set_unified_mode":
            self.unified_modes[str(cmd["key"])] = str(cmd["mode"])
            return {}
        if cmd.get("cmd") == "set_decimal_contract":
            self.decimal_contracts[str(cmd["contract"])] = plain(Decimal(str(cmd["size_min"])))
            return {}
        if cmd.get("cmd") == "set_fee_deduction":
            if cmd.get("by") is None:
                self.fee_deductions.pop(str(cmd["key"]), None)
            elif cmd["by"] in ("gt", "point"):
                self.fee_deductions[str(cmd["key"])] = cmd["by"]
            else:
                raise ValueError(f"unknown fee deduction {cmd['by']!r}")
            return {}
        if cmd.get("cmd") == "set_contract_count":
            self.contract_count[cmd["settle"]] = int(cmd["count"])
            return {}
        if cmd.get("cmd") == "option_book_id":
            self.option_book_ids[cmd["contract"]] = int(cmd["id"])
            return {}
        if (answer := self.stream_command(cmd)) is not None:
            return answer
        return super().venue_command(cmd)

    def stream_pairs(self, family: str, settle: str | None) -> list[str]:
        if family == "spot":
            return [p["id"] for p in CURRENCY_PAIRS]
        if family == "futures":
            return [c["name"] for c in self.listed_contracts(settle or "usdt")]
        return [c["name"] for contracts in OPTION_CONTRACTS.values() for c in contracts] + \
            [u for u in OPTION_CONTRACTS]

    # --- pushes of orders placed through REST ----------------------------

    def push_spot_order(self, key: str | None, order: dict, event: str) -> int:
        record = {key: order[key] for key in ("id", "text", "currency_pair", "type", "account", "side", "amount",
                                               "price", "time_in_force", "left", "filled_amount", "filled_total", "fee",
                                               "fee_currency", "point_fee", "gt_fee", "gt_discount", "rebated_fee",
                                               "rebated_fee_currency")}
        record.update(user=10001, event=event, create_time=order["create_time"],
                      create_time_ms=str(order["create_time_ms"]), update_time=str(int(time.time())),
                      update_time_ms=str(int(time.time() * 1000)),
                      avg_deal_price=order["avg_deal_price"] or "0")
        return self.push_account(lambda path: path in SPOT_PATHS, key, "spot.orders", [record])

    def push_futures_order(self, key: str | None, settle: str, order: dict) -> int:
        now = time.time()
        record = {"contract": order["contract"], "create_time": int(order["create_time"]),
                  "create_time_ms": int(order["create_time"] * 1000), "fill_price": float(order["fill_price"]),
                  # A waiting order is pushed "open", as Gate.io documents it now.
                  "finish_as": order.get("finish_as", "open"), "finish_time": int(now),
                  "finish_time_ms": int(now * 1000), "iceberg": 0, "id": order["id"], "is_close": False,
                  "is_liq": False, "is_reduce_only": order["is_reduce_only"], "left": order["left"],
                  "mkfr": -0.00025, "price": float(order["price"]), "refr": 0, "refu": 0, "size": order["size"],
                  "status": order["status"], "text": order["text"], "tif": order["tif"], "tkfr": 0.0005,
                  "user": str(self.user_id_of(key)), "update_id": 1,
                  "update_time": int(now * 1000), "stop_loss_price": "", "stop_profit_price": ""}
        on_settle = lambda p: FUTURES_PATHS.get(p) == settle  # noqa: E731
        pushed = self.push_contract_account(on_settle, key, "futures.orders", [record], shape=pushed_sizes)
        if order["status"] == "finished" and order.get("finish_as") == "filled":
            item = self.contract_of(settle, order["contract"])
            size = self.positions[settle].get(order["contract"], 0)
            position = {"contract": order["contract"], "cross_leverage_limit": 0, "entry_price": float(item["mark_price"]),
                        "history_pnl": 0, "history_point": 0, "last_close_pnl": 0, "leverage": 10,
                        "leverage_max": 100, "liq_price": 0, "maintenance_rate": 0.005,
                        "margin": float(abs(size)) * float(item["mark_price"]) / 10, "mode": "single", "realised_pnl": 0,
                        "realised_point": 0, "risk_limit": 1000000, "size": size, "time": int(now),
                        "time_ms": int(now * 1000), "user": str(self.user_id_of(key)), "update_id": 1}
            self.push_contract_account(on_settle, key, "futures.positions", [position], shape=pushed_sizes)
        return pushed

    def push_option_order(self, key: str | None, order: dict) -> int:
        now = time.time()
        record = {"contract": order["contract"], "create_time": int(order["create_time"]),
                  "fill_price": float(order["fill_price"]), "finish_as": order.get("finish_as", "_new"),
                  "iceberg": 0, "id": order["id"], "is_close": False, "is_liq": False,
                  "is_reduce_only": order["is_reduce_only"], "left": order["left"], "mkfr": 0.0003,
                  "price": float(order["price"]), "refr": 0, "refu": 0, "size": order["size"],
                  "status": order["status"], "text": order["text"], "tif": order["tif"], "tkfr": 0.0003,
                  "underlying": order["underlying"], "user": "10001", "time": int(now), "time_ms": int(now * 1000)}
        pushed = self.push_options_account(key, "options.orders", [record])
        if order["status"] == "finished" and order.get("finish_as") == "filled":
            item = self.option_of(order["contract"])
            position = {"entry_price": float(item["mark_price"]), "realised_pnl": 0,
                        "size": self.option_positions.get(order["contract"], 0), "contract": order["contract"],
                        "user": "10001", "time": int(now), "time_ms": int(now * 1000)}
            self.push_options_account(key, "options.positions", [position])
        return pushed

    @staticmethod
    def user_id_of(key: str | None) -> int:
        """The user id of an account: fixed per key, different between keys."""
        return 10000 + zlib.crc32((key or "").encode()) % 90000

    @staticmethod
    def pair(name: str | None) -> dict | None:
        for item in CURRENCY_PAIRS:
            if item["id"] == name:
                return item
        return None

    # --- errors --------------------------------------------------------

    def error_body(self, fault: dict) -> dict:
        label = str(fault.get("label", "SERVER_ERROR"))
        if "detail" in fault:
            return {"label": label, "detail": str(fault["detail"])}
        return {"label": label, "message": str(fault.get("message", MESSAGES.get(label, "error")))}

    def fault_headers(self, fault: dict) -> dict:
        # "X-Gate-RateLimit-Reset-Timestamp: the timestamp indicating when
        # your request limit resets" (seconds), as Gate.io sends it.
        if "reset_in_s" in fault:
            return {"X-Gate-RateLimit-Reset-Timestamp": str(int(time.time()) + int(fault["reset_in_s"]))}
        return {}

    # --- authentication ------------------------------------------------

    @staticmethod
    def signing_text(request: web.Request, body: str, timestamp: str) -> str:
        digest = hashlib.sha512(body.encode()).hexdigest()
        return "\n".join([request.method, request.path, request.rel_url.raw_query_string, digest, timestamp])

    def verify(self, request: web.Request, body: str) -> bool | None:
        sign = request.headers.get("SIGN")
        stamp = request.headers.get("Timestamp")
        secret = self.accounts.get(request.headers.get("KEY", "\0"))
        if sign is None or stamp is None or secret is None:
            return None
        expected = hmac.new(secret.encode(), self.signing_text(request, body, stamp).encode(),
                            hashlib.sha512).hexdigest()
        return hmac.compare_digest(expected, sign)

    def private(self, request: web.Request) -> None:
        """The checks of an authenticated route, in Gate.io's order."""
        if any(request.headers.get(h) is None for h in ("KEY", "Timestamp", "SIGN")):
            raise GateError("MISSING_REQUIRED_HEADER", 401)
        if request.headers["KEY"] not in self.accounts:
            raise GateError("INVALID_KEY", 401)
        stamp = request.headers["Timestamp"]
        if not stamp.isdigit():
            raise GateError("INVALID_PARAM_VALUE", 400, "Timestamp must be in seconds")
        if self.check_timestamps and abs(time.time() - int(stamp)) > MAX_SKEW_SECONDS:
            raise GateError("REQUEST_EXPIRED", 401)
        if request[SIGNATURE_OK] is not True:
            raise GateError("INVALID_SIGNATURE", 401)

    def public(self, request: web.Request) -> None:
        """A public route refuses only a signature it could check and found wrong."""
        if request[SIGNATURE_OK] is False:
            raise GateError("INVALID_SIGNATURE", 401)

    @staticmethod
    def json_body(request: web.Request) -> dict:
        try:
            body = json.loads(request[BODY])
        except ValueError:
            raise GateError("INVALID_REQUEST_BODY") from None
        if not isinstance(body, dict):
            raise GateError("INVALID_REQUEST_BODY")
        return body

    # --- routes --------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        self.add_stream_routes(app)
        add = app.router.add_route
        add("GET", f"{PREFIX}/spot/currency_pairs", self.wrap(self.currency_pairs))
        add("GET", f"{PREFIX}/spot/currency_pairs/{{pair}}", self.wrap(self.currency_pair))
        add("GET", f"{PREFIX}/spot/order_book", self.wrap(self.order_book))
        add("POST", f"{PREFIX}/spot/orders", self.wrap(self.create_order))
        add("GET", f"{PREFIX}/spot/orders", self.wrap(self.list_orders))
        add("DELETE", f"{PREFIX}/spot/orders", self.wrap(self.cancel_all))
        add("DELETE", f"{PREFIX}/spot/orders/{{order_id}}", self.wrap(self.cancel_order))
        add("PATCH", f"{PREFIX}/spot/orders/{{order_id}}", self.wrap(self.amend_order))
        add("GET", f"{PREFIX}/spot/orders/{{order_id}}", self.wrap(self.get_order))
        add("GET", f"{PREFIX}/spot/accounts", self.wrap(self.spot_accounts))
        add("GET", f"{PREFIX}/unified/accounts", self.wrap(self.unified_account))
        add("GET", f"{PREFIX}/unified/unified_mode", self.wrap(self.unified_mode))
        add("GET", f"{PREFIX}/futures/{{settle}}/contracts", self.wrap(self.contracts))
        add("GET", f"{PREFIX}/futures/{{settle}}/contracts/{{contract}}", self.wrap(self.one_contract))
        add("POST", f"{PREFIX}/futures/{{settle}}/orders", self.wrap(self.futures_create))
        add("GET", f"{PREFIX}/futures/{{settle}}/orders", self.wrap(self.futures_list))
        add("DELETE", f"{PREFIX}/futures/{{settle}}/orders", self.wrap(self.futures_cancel_all))
        add("DELETE", f"{PREFIX}/futures/{{settle}}/orders/{{order_id}}", self.wrap(self.futures_cancel))
        add("PUT", f"{PREFIX}/futures/{{settle}}/orders/{{order_id}}", self.wrap(self.futures_amend))
        add("GET", f"{PREFIX}/futures/{{settle}}/orders/{{order_id}}", self.wrap(self.futures_get))
        add("GET", f"{PREFIX}/futures/{{settle}}/positions", self.wrap(self.futures_positions))
        add("GET", f"{PREFIX}/futures/{{settle}}/accounts", self.wrap(self.futures_account))
        add("POST", f"{PREFIX}/futures/{{settle}}/price_orders", self.wrap(self.price_order_create))
        add("GET", f"{PREFIX}/futures/{{settle}}/price_orders", self.wrap(self.price_order_list))
        add("GET", f"{PREFIX}/futures/{{settle}}/price_orders/{{order_id}}", self.wrap(self.price_order_get))
        add("DELETE", f"{PREFIX}/futures/{{settle}}/price_orders/{{order_id}}", self.wrap(self.price_order_cancel))
        add("GET", f"{PREFIX}/options/contracts", self.wrap(self.option_contracts))
        add("GET", f"{PREFIX}/options/order_book", self.wrap(self.option_order_book))
        add("POST", f"{PREFIX}/options/orders", self.wrap(self.option_create))
        add("GET", f"{PREFIX}/options/orders", self.wrap(self.option_list))
        add("DELETE", f"{PREFIX}/options/orders", self.wrap(self.option_cancel_all))
        add("DELETE", f"{PREFIX}/options/orders/{{order_id}}", self.wrap(self.option_cancel))
        add("GET", f"{PREFIX}/options/orders/{{order_id}}", self.wrap(self.option_get))
        add("GET", f"{PREFIX}/options/accounts", self.wrap(self.option_account))
        add("GET", f"{PREFIX}/options/positions", self.wrap(self.option_positions_list))

    def wrap(self, handler):
        async def route(request: web.Request) -> web.StreamResponse:
            later = self.reply_after(request.get(FAULT) or {})
            try:
                answer = handler(request)
                if request.match_info.get("settle") == "usdt":
                    answer = sizes_out(answer, request.headers.get("X-Gate-Size-Decimal") == "1")
                response = web.json_response(answer)
            except GateError as error:
                response = web.json_response({"label": error.label, "message": error.message}, status=error.status)
            if later:
                await asyncio.sleep(later)  # what the handler pushed goes out first
            return response
        return route

    @staticmethod
    def reply_after(fault: dict) -> float:
        """The seconds a fault's "reply_after_s" holds the reply back."""
        if "reply_after_s" not in fault:
            return 0.0
        later = fault["reply_after_s"]
        if isinstance(later, bool) or not isinstance(later, (int, float)) or not 0 <= later <= 60:
            raise ValueError(f"reply_after_s must be a number of seconds from 0 to 60, not {later!r}")
        return float(later)

    # GET /spot/currency_pairs
    def currency_pairs(self, request: web.Request) -> list:
        self.public(request)
        return copy.deepcopy(CURRENCY_PAIRS)

    # GET /spot/currency_pairs/{currency_pair}
    def currency_pair(self, request: web.Request) -> dict:
        self.public(request)
        found = self.pair(request.match_info["pair"])
        if found is None:
            raise GateError("INVALID_CURRENCY_PAIR")
        return copy.deepcopy(found)

    # GET /spot/order_book
    def order_book(self, request: web.Request) -> dict:
        self.public(request)
        name = request.query.get("currency_pair")
        if name is None:
            raise GateError("MISSING_REQUIRED_PARAM", message="currency_pair is required")
        if self.pair(name) is None:
            raise GateError("INVALID_CURRENCY_PAIR")
        limit_text = request.query.get("limit", "10")
        if not limit_text.isdigit() or not 1 <= int(limit_text) <= 100:
            raise GateError("INVALID_PARAM_VALUE", message="limit must be between 1 and 100")
        limit = int(limit_text)
        mid = self.book_mid[name]
        step = mid / 10000
        now = int(time.time() * 1000)
        book = {"current": now, "update": now,
                "asks": [[plain(mid + step * (i + 1)), plain(Decimal("0.25") + i)] for i in range(limit)],
                "bids": [[plain(mid - step * (i + 1)), plain(Decimal("0.5") + i)] for i in range(limit)]}
        if request.query.get("with_id") == "true":
            book = {"id": 123456 + len(self.orders), **book}
        return book

    def listed_contracts(self, settle: str) -> list[dict]:
        listed = copy.deepcopy(CONTRACTS[settle])
        for item in listed:
            if (settle, item["name"]) in self.mark_prices:
                item.update(mark_price=self.mark_prices[(settle, item["name"])])
            if settle == "usdt" and item["name"] in self.decimal_contracts:
                item.update(enable_decimal=True, order_size_min=Decimal(self.decimal_contracts[item["name"]]))
        quote = "USDT" if settle == "usdt" else "USD"
        for i in range(len(listed), self.contract_count.get(settle, 0)):
            listed.append(contract(f"C{i:04d}_{quote}", "1" if settle == "usdt" else "0", "0.01", 100000, "1"))
        return listed

    # GET /futures/{settle}/contracts: every contract, or a page of them
    # ("limit", "offset" from 0).
    # https://www.gate.io/docs/developers/apiv4/en/#list-all-futures-contracts
    def contracts(self, request: web.Request) -> list:
        self.public(request)
        settle = request.match_info["settle"]
        if settle not in CONTRACTS:
            raise GateError("INVALID_PARAM_VALUE", message="settle must be usdt or btc")
        listed = self.listed_contracts(settle)
        limit, offset = request.query.get("limit"), request.query.get("offset", "0")
        if not offset.isdigit() or (limit is not None and (not limit.isdigit() or not 1 <= int(limit) <= 1000)):
            raise GateError("INVALID_PARAM_VALUE", message="limit must be 1 to 1000 and offset a count")
        start = int(offset)
        return listed[start:] if limit is None else listed[start:start + int(limit)]

    # GET /futures/{settle}/contracts/{contract}: one contract, its funding included.
    def one_contract(self, request: web.Request) -> dict:
        self.public(request)
        settle = self.settle_of(request)
        return copy.deepcopy(self.contract_of(settle, request.match_info["contract"]))

    # --- futures ---------------------------------------------------------

    def settle_of(self, request: web.Request) -> str:
        settle = request.match_info["settle"]
        if settle not in CONTRACTS:
            raise GateError("INVALID_PARAM_VALUE", message="settle must be usdt or btc")
        return settle

    @staticmethod
    def open_wanted(request: web.Request) -> bool:
        """A listing's required status: open orders, or finished ones."""
        if request.query.get("status") not in ("open", "finished"):
            raise GateError("MISSING_REQUIRED_PARAM", message="status is required")
        return request.query["status"] == "open"

    def contract_of(self, settle: str, name: str | None) -> dict:
        for item in self.listed_contracts(settle):
            if item["name"] == name:
                return item
        raise GateError("CONTRACT_NOT_FOUND", message="Contract not found")

    def futures_find(self, settle: str, wanted: str) -> dict:
        for order in self.futures_orders[settle]:
            if wanted in (str(order["id"]), order["text"]):
                return order
        raise GateError("ORDER_NOT_FOUND")

    @staticmethod
    def whole_size(value) -> int:
        # Gate.io reads the size as an int64 number of contracts.
        if isinstance(value, bool) or not isinstance(value, int) or value == 0:
            raise GateError("INVALID_PARAM_VALUE", message="size must be a non-zero integer")
        return value

    def size_of(self, request: web.Request, item: dict, value) -> Decimal | int:
        """An order's size: whole contracts, or with X-Gate-Size-Decimal: 1 on
        the USDT-settled futures a decimal text (or number), a fraction only
        on a contract with enable_decimal and in steps of its minimum."""
        if request.match_info.get("settle") != "usdt" or request.headers.get("X-Gate-Size-Decimal") != "1":
            return self.whole_size(value)
        if isinstance(value, bool) or not isinstance(value, (int, str)):
            raise GateError("INVALID_PARAM_VALUE", message="size must be a decimal text")
        size = decimal_of(value) if isinstance(value, str) else Decimal(value)
        if size is None or size == 0:
            raise GateError("INVALID_PARAM_VALUE", message="size must be a non-zero decimal")
        step = Decimal(item["order_size_min"]) if item.get("enable_decimal") else Decimal(1)
        if size % step != 0:
            raise GateError("INVALID_PARAM_VALUE", message=f"size must be a multiple of {plain(step)}")
        # Whole contracts stay whole numbers, as the other answers keep them.
        return int(size) if size == size.to_integral_value() else size

    @staticmethod
    def documented_only(given, documented: set[str], what: str) -> None:
        unknown = sorted(set(given) - documented)
        if unknown:
            raise GateError("INVALID_PARAM_VALUE", message=f"{what} has undocumented fields: {', '.join(unknown)}")

    # POST /futures/{settle}/orders
    def futures_create(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        body = self.json_body(request)
        self.documented_only(body, FUTURES_ORDER_FIELDS, "the order")
        item = self.contract_of(settle, body.get("contract"))
        size = self.size_of(request, item, body.get("size"))
        if not Decimal(item["order_size_min"]) <= abs(size) <= Decimal(item["order_size_max"]):
            raise GateError("SIZE_TOO_SMALL" if abs(size) < Decimal(item["order_size_min"]) else "SIZE_TOO_LARGE")
        price = decimal_of(body.get("price"))
        if price is None or price < 0:
            raise GateError("INVALID_PARAM_VALUE", message="price must be a decimal text")
        tif = body.get("tif", "gtc")
        if tif not in ("gtc", "ioc", "poc", "fok") or (price == 0 and tif not in ("ioc", "fok")):
            raise GateError("INVALID_PARAM_VALUE", message="tif")
        text = self.check_text(body, "api")
        resting = price != 0 and tif in ("gtc", "poc")
        order = {"id": next(self.ids), "user": 10001, "create_time": time.time(), "status": "open",
                 "contract": item["name"], "size": size, "iceberg": 0, "price": plain(price),
                 "is_close": False, "is_reduce_only": bool(body.get("reduce_only", False)), "is_liq": False,
                 "tif": tif, "left": size if resting else 0, "fill_price": "0" if resting else item["mark_price"],
                 "text": text, "tkfr": "0.0005", "mkfr": "-0.00025", "refu": 0}
        self.order_keys[str(order["id"])] = request.headers.get("KEY")
        if resting:
            self.futures_orders[settle].append(order)
        else:
            order.update(status="finished", finish_as="filled", finish_time=time.time())
            held = self.positions[settle]
            held[item["name"]] = held.get(item["name"], 0) + size
            self.futures_finished[settle].append(copy.deepcopy(order))
        self.push_futures_order(request.headers.get("KEY"), settle, order)
        return copy.deepcopy(order)

    # GET /futures/{settle}/orders: resting orders, or ended ones most recent first.
    def futures_list(self, request: web.Request) -> list:
        self.private(request)
        settle = self.settle_of(request)
        source = self.futures_orders[settle] if self.open_wanted(request) else \
            list(reversed(self.futures_finished[settle]))
        name = request.query.get("contract")
        found = [copy.deepcopy(o) for o in source if name is None or o["contract"] == name]
        return found[:int(request.query.get("limit", "100"))]

    # GET /futures/{settle}/orders/{order_id}: by id; by text while the order
    # rests and for 60 seconds after it ended.
    # https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order-2
    def futures_get(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        wanted = request.match_info["order_id"]
        for order in self.futures_orders[settle]:
            if wanted in (str(order["id"]), order["text"]):
                return copy.deepcopy(order)
        for order in reversed(self.futures_finished[settle]):
            recent = time.time() - order.get("finish_time", 0) <= 60
            if wanted == str(order["id"]) or (recent and wanted == order["text"]):
                return copy.deepcopy(order)
        raise GateError("ORDER_NOT_FOUND")

    def futures_closed(self, settle: str, order: dict) -> dict:
        self.futures_orders[settle].remove(order)
        done = copy.deepcopy(order)
        done.update(status="finished", finish_as="cancelled", finish_time=time.time())
        self.futures_finished[settle].append(copy.deepcopy(done))
        return done

    # DELETE /futures/{settle}/orders/{order_id}
    def futures_cancel(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        self.documented_only(request.query, FUTURES_CANCEL_QUERY["one"], "the query")
        done = self.futures_closed(settle, self.futures_find(settle, request.match_info["order_id"]))
        self.push_futures_order(request.headers.get("KEY"), settle, done)
        return done

    # DELETE /futures/{settle}/orders
    def futures_cancel_all(self, request: web.Request) -> list:
        self.private(request)
        settle = self.settle_of(request)
        self.documented_only(request.query, FUTURES_CANCEL_QUERY["all"], "the query")
        name = request.query.get("contract")
        if name is None:
            raise GateError("MISSING_REQUIRED_PARAM", message="contract is required")
        side = request.query.get("side")
        return [self.futures_closed(settle, o) for o in list(self.futures_orders[settle])
                if o["contract"] == name and (side is None or (side == "bid") == (o["size"] > 0))]

    # PUT /futures/{settle}/orders/{order_id}: a new total size and price.
    def futures_amend(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        order = self.futures_find(settle, request.match_info["order_id"])
        body = self.json_body(request)
        if "size" in body:
            size = self.size_of(request, self.contract_of(settle, order["contract"]), body["size"])
            if (size > 0) != (order["size"] > 0):
                raise GateError("INVALID_PARAM_VALUE", message="the side of an order cannot change")
            order["size"] = order["left"] = size
        if "price" in body:
            price = decimal_of(body["price"])
            if price is None or price <= 0:
                raise GateError("INVALID_PARAM_VALUE", message="price")
            order["price"] = plain(price)
        return copy.deepcopy(order)

    # GET /futures/{settle}/positions
    # https://www.gate.io/docs/developers/apiv4/en/#list-all-positions-of-a-user
    def futures_positions(self, request: web.Request) -> list:
        self.private(request)
        settle = self.settle_of(request)
        out = []
        for name, size in self.positions[settle].items():
            item = self.contract_of(settle, name)
            out.append({"user": self.user_id_of(request.headers["KEY"]), "contract": name, "size": size,
                        "leverage": "10", "risk_limit": "1000000", "leverage_max": "100",
                        "maintenance_rate": "0.005", "value": self.position_value(item, size), "margin": "12.5",
                        "entry_price": item["mark_price"], "liq_price": "1", "mark_price": item["mark_price"],
                        "unrealised_pnl": "0", "realised_pnl": "-0.1", "pnl_pnl": "0", "pnl_fund": "0",
                        "pnl_fee": "-0.1", "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0",
                        "history_point": "0", "adl_ranking": 5, "pending_orders": 0, "close_order": None,
                        "mode": "single", "update_time": int(time.time()), "update_id": 1,
                        "cross_leverage_limit": "0", "risk_limit_table": "BIG_HOT_COIN_50X_V2",
                        "average_maintenance_rate": "0.005"})
        return out

    @staticmethod
    def position_value(item: dict, size) -> str:
        """"Position value calculated in settlement currency", at the mark
        price: USDT-settled contracts are quanto_multiplier coins each, so
        contracts x multiplier x price USDT; BTC-settled ones (multiplier 0)
        are 1 USD each, so contracts / price BTC."""
        contracts = abs(Decimal(size))
        mark = Decimal(item["mark_price"])
        multiplier = Decimal(item["quanto_multiplier"])
        if multiplier == 0:
            return plain(contracts / mark)
        return plain(contracts * multiplier * mark)

    # GET /futures/{settle}/accounts: the futures account of the settlement currency.
    # https://www.gate.io/docs/developers/apiv4/en/#query-futures-account
    def futures_account(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        total = "10000" if settle == "usdt" else "1.5"
        return {"user": self.user_id_of(request.headers["KEY"]), "currency": settle.upper(), "total": total,
                "unrealised_pnl": "0", "position_margin": "0", "order_margin": "0", "available": total,
                "point": "0", "bonus": "0", "in_dual_mode": False, "enable_evolved_classic": False,
                "cross_initial_margin": "0", "cross_maintenance_margin": "0", "cross_order_margin": "0",
                "cross_unrealised_pnl": "0", "cross_available": total, "cross_margin_balance": total,
                "cross_mmr": "0", "cross_imr": "0", "isolated_position_margin": "0",
                "history": {"dnw": total, "pnl": "0", "fee": "0", "refr": "0", "fund": "0", "point_dnw": "0",
                            "point_fee": "0", "point_refr": "0", "bonus_dnw": "0", "bonus_offset": "0"},
                "enable_tiered_mm": True}

    # POST /futures/{settle}/price_orders: an initial order and its trigger;
    # Gate.io answers with the new id alone.
    # https://www.gate.io/docs/developers/apiv4/en/#create-a-price-triggered-order
    def price_order_create(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        body = self.json_body(request)
        initial, trigger = body.get("initial"), body.get("trigger")
        if not isinstance(initial, dict) or not isinstance(trigger, dict):
            raise GateError("MISSING_REQUIRED_PARAM", message="initial and trigger are required")
        item = self.contract_of(settle, initial.get("contract"))
        size = initial.get("size")
        if size == 0 or size == "0":
            size = 0
        else:
            size = self.size_of(request, item, size)
        if size == 0 and not initial.get("close"):
            raise GateError("INVALID_PARAM_VALUE", message="size 0 closes a position and needs close")
        price = decimal_of(initial.get("price"))
        if not isinstance(initial.get("price"), str) or price is None or price < 0:
            raise GateError("INVALID_PARAM_VALUE", message="initial.price must be a decimal text")
        tif = initial.get("tif", "gtc")
        if tif not in ("gtc", "ioc") or (price == 0 and tif != "ioc"):
            raise GateError("INVALID_PARAM_VALUE", message="initial.tif")
        if "reduce_only" in initial and not isinstance(initial["reduce_only"], bool):
            raise GateError("INVALID_PARAM_VALUE", message="initial.reduce_only")
        if trigger.get("strategy_type", 0) != 0 or trigger.get("price_type", 0) not in (0, 1, 2) \
                or trigger.get("rule") not in (1, 2):
            raise GateError("INVALID_PARAM_VALUE", message="trigger")
        trigger_price = decimal_of(trigger.get("price"))
        if not isinstance(trigger.get("price"), str) or trigger_price is None or trigger_price <= 0:
            raise GateError("INVALID_PARAM_VALUE", message="trigger.price must be a decimal text")
        order = {"id": next(self.ids), "user": 10001, "create_time": seconds_to_ms(), "status": "open",
                 "initial": {"contract": item["name"], "size": size, "price": plain(price), "tif": tif,
                             "reduce_only": bool(initial.get("reduce_only", False)), "close": False,
                             "text": "api"},
                 "trigger": {"strategy_type": 0, "price_type": trigger.get("price_type", 0),
                             "price": plain(trigger_price), "rule": trigger["rule"], "expiration": 0}}
        self.price_orders[settle].append(order)
        self.order_keys[str(order["id"])] = request.headers.get("KEY")
        self.push_price_order(settle, order)
        fault = request.get(FAULT) or {}
        if fault.get("fire"):
            if fault.get("first", "autoorders") not in ("autoorders", "orders"):
                raise ValueError(f"first must be autoorders or orders, not {fault['first']!r}")
            self.trigger_price_order(settle, str(order["id"]), orders_first=fault.get("first") == "orders")
        return {"id": order["id"]}

    def push_price_order(self, settle: str, order: dict) -> int:
        """A price-triggered order's change on futures.autoorders, in the
        notification's shape (the REST record's "finish_as" and
        "finish_time" with it once it finished)."""
        # https://www.gate.io/docs/developers/futures/ws/en/#auto-orders-notification
        key = self.account_of(order)
        initial = order["initial"]
        record = {"user": self.user_id_of(key), "trigger": copy.deepcopy(order["trigger"]),
                  "initial": {"contract": initial["contract"], "size": initial["size"], "price": initial["price"],
                              "tif": initial["tif"], "text": initial["text"], "iceberg": 0,
                              "is_close": initial["close"], "is_reduce_only": initial["reduce_only"],
                              "auto_size": ""},
                  "id": order["id"], "trade_id": order.get("trade_id", 0), "status": order["status"],
                  "reason": order.get("reason", ""), "create_time": int(order["create_time"]),
                  "name": "price_autoorders", "is_stop_order": False,
                  "stop_trigger": {"rule": 0, "trigger_price": "", "order_price": ""},
                  "order_type": "", "me_order_id": 0}
        if order["status"] == "finished":
            record.update(finish_as=order["finish_as"], finish_time=order["finish_time"])
        on_settle = lambda p: FUTURES_PATHS.get(p) == settle  # noqa: E731
        return self.push_contract_account(on_settle, key, "futures.autoorders", [record], shape=pushed_sizes,
                                          contract_of=lambda r: r["initial"]["contract"])

    def end_price_order(self, settle: str, wanted: str, finish_as: str, reason: str) -> dict:
        """Ends a waiting price-triggered order without an order placed."""
        if finish_as not in ("cancelled", "failed", "expired"):
            raise ValueError(f"a price-triggered order does not end as {finish_as!r} without an order")
        trigger = next((o for o in self.price_orders[settle] if str(o["id"]) == wanted), None)
        if trigger is None:
            raise GateError("ORDER_NOT_FOUND")
        self.price_orders[settle].remove(trigger)
        trigger.update(status="finished", finish_as=finish_as, reason=reason, finish_time=seconds_to_ms())
        self.price_orders_finished[settle].append(trigger)
        return {"pushed": self.push_price_order(settle, trigger)}

    def trigger_price_order(self, settle: str, wanted: str, orders_first: bool = False) -> dict:
        """The trigger is met: the initial order goes in as a futures order of
        its own (FuturesPriceTriggeredOrder "trade_id": "ID of the order
        created after trigger"), the trigger order finishes."""
        # https://www.gate.io/docs/developers/apiv4/en/#list-all-price-triggered-orders (FuturesPriceTriggeredOrder)
        trigger = next((o for o in self.price_orders[settle] if str(o["id"]) == wanted), None)
        if trigger is None:
            raise GateError("ORDER_NOT_FOUND")
        self.price_orders[settle].remove(trigger)
        key = self.account_of(trigger)
        initial = trigger["initial"]
        item = self.contract_of(settle, initial["contract"])
        size = initial["size"]
        at_market = Decimal(initial["price"]) == 0
        order = {"id": next(self.ids), "user": 10001, "create_time": time.time(), "status": "open",
                 "contract": item["name"], "size": size, "iceberg": 0, "price": initial["price"],
                 "is_close": False, "is_reduce_only": initial["reduce_only"], "is_liq": False,
                 "tif": initial["tif"], "left": 0 if at_market else size,
                 "fill_price": item["mark_price"] if at_market else "0", "text": initial["text"], "tkfr": "0.0005",
                 "mkfr": "-0.00025", "refu": 0}
        self.order_keys[str(order["id"])] = key
        if at_market:
            order.update(status="finished", finish_as="filled", finish_time=time.time())
            held = self.positions[settle]
            held[item["name"]] = held.get(item["name"], 0) + size
            self.futures_finished[settle].append(copy.deepcopy(order))
        else:
            self.futures_orders[settle].append(order)
        trigger.update(status="finished", finish_as="succeeded", reason="", finish_time=seconds_to_ms(),
                       trade_id=order["id"])
        self.price_orders_finished[settle].append(trigger)
        if orders_first:
            pushed = self.push_futures_order(key, settle, order)
            self.push_price_order(settle, trigger)
        else:
            self.push_price_order(settle, trigger)
            pushed = self.push_futures_order(key, settle, order)
        return {"pushed": pushed, "trade_id": order["id"]}

    # GET /futures/{settle}/price_orders: the account's price-triggered orders
    # by "status" (required: open, or finished most recent first), of one
    # "contract" if given, "limit" (1 to 1000, 100 unless given) from "offset".
    # https://www.gate.io/docs/developers/apiv4/en/#list-all-price-triggered-orders-2
    def price_order_list(self, request: web.Request) -> list:
        self.private(request)
        settle = self.settle_of(request)
        self.documented_only(request.query, PRICE_ORDERS_QUERY, "the query")
        source = self.price_orders[settle] if self.open_wanted(request) else \
            list(reversed(self.price_orders_finished[settle]))
        name = request.query.get("contract")
        if name is not None:
            self.contract_of(settle, name)
        limit, offset = self.count_of(request, "limit", 100, 1, 1000), self.count_of(request, "offset", 0, 0, None)
        key = request.headers.get("KEY")
        found = [copy.deepcopy(o) for o in source
                 if self.account_of(o) == key and (name is None or o["initial"]["contract"] == name)]
        return found[offset:offset + limit]

    @staticmethod
    def count_of(request: web.Request, name: str, default: int, least: int, most: int | None) -> int:
        text = request.query.get(name)
        if text is None:
            return default
        if not text.isdigit() or int(text) < least or (most is not None and int(text) > most):
            raise GateError("INVALID_PARAM_VALUE", message=f"{name} must be a whole number from {least}"
                                                           + (f" to {most}" if most is not None else ""))
        return int(text)

    # GET /futures/{settle}/price_orders/{order_id}: waiting or finished.
    # https://www.gate.io/docs/developers/apiv4/en/#get-a-price-triggered-order-2
    def price_order_get(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        wanted = request.match_info["order_id"]
        for order in self.price_orders[settle] + self.price_orders_finished[settle]:
            if str(order["id"]) == wanted and self.account_of(order) == request.headers.get("KEY"):
                return copy.deepcopy(order)
        raise GateError("ORDER_NOT_FOUND")

    # DELETE /futures/{settle}/price_orders/{order_id}
    def price_order_cancel(self, request: web.Request) -> dict:
        self.private(request)
        settle = self.settle_of(request)
        for order in self.price_orders[settle]:
            if str(order["id"]) == request.match_info["order_id"]:
                self.price_orders[settle].remove(order)
                order.update(status="finished", finish_as="cancelled", reason="", finish_time=seconds_to_ms())
                self.price_orders_finished[settle].append(order)
                self.push_price_order(settle, order)
                return copy.deepcopy(order)
        raise GateError("ORDER_NOT_FOUND")

    # --- options -------------------------------------------------------

    @staticmethod
    def option_of(name: str | None) -> dict:
        for listed in OPTION_CONTRACTS.values():
            for item in listed:
                if item["name"] == name:
                    return item
        raise GateError("INVALID_PARAM_VALUE", message=f"unknown options contract {name}")

    @staticmethod
    def check_text(body: dict, default: str) -> str:
        """Gate.io's rule: prefixed with "t-", no longer than 28 bytes without
        it, only 0-9, A-Z, a-z, "_", "-" and "."."""
        text = body.get("text", default)
        if "text" in body and (not isinstance(text, str) or CLIENT_TEXT.fullmatch(text) is None):
            raise GateError("INVALID_PARAM_VALUE", message=f"Invalid parameter `text` with value: {text}")
        return text

    # GET /options/contracts: the underlying is required.
    def option_contracts(self, request: web.Request) -> list:
        self.public(request)
        underlying = request.query.get("underlying")
        if underlying is None:
            raise GateError("MISSING_REQUIRED_PARAM", message="underlying is required")
        if underlying not in OPTION_CONTRACTS:
            raise GateError("INVALID_PARAM_VALUE", message=f"unknown underlying {underlying}")
        return copy.deepcopy(OPTION_CONTRACTS[underlying])

    # GET /options/order_book: levels {"p": price text, "s": contracts}; the
    # update id only with "with_id" = "true". The id a contract's snapshot
    # carries is set by the command option_book_id (1000 unless set).
    def option_order_book(self, request: web.Request) -> dict:
        self.public(request)
        name = request.query.get("contract")
        if name is None:
            raise GateError("MISSING_REQUIRED_PARAM", message="contract is required")
        item = self.option_of(name)
        limit_text = request.query.get("limit", "10")
        if not limit_text.isdigit() or not 1 <= int(limit_text) <= 50:
            raise GateError("INVALID_PARAM_VALUE", message="limit must be between 1 and 50")
        mark = Decimal(item["mark_price"])
        now = time.time()
        book = {"current": round(now, 3), "update": round(now, 3),
                "asks": [{"p": plain(mark + i + 1), "s": 10 + i} for i in range(min(int(limit_text), 3))],
                "bids": [{"p": plain(mark - i - 1), "s": 20 + i} for i in range(min(int(limit_text), 3))]}
        if request.query.get("with_id") == "true":
            book = {"id": self.option_book_ids.get(name, 1000), **book}
        return book

    # POST /options/orders: a whole signed size, the price as text.
    def option_create(self, request: web.Request) -> dict:
        self.private(request)
        body = self.json_body(request)
        item = self.option_of(body.get("contract"))
        size = self.whole_size(body.get("size"))
        if not item["order_size_min"] <= abs(size) <= item["order_size_max"]:
            raise GateError("INVALID_PARAM_VALUE", message="size out of the contract's range")
        price = decimal_of(body.get("price"))
        if not isinstance(body.get("price"), str) or price is None or price < 0:
            raise GateError("INVALID_PARAM_VALUE", message="price must be a decimal text")
        tif = body.get("tif", "gtc")
        if tif not in ("gtc", "ioc", "poc") or (price == 0 and tif != "ioc"):
            raise GateError("INVALID_PARAM_VALUE", message="tif")
        for key in ("reduce_only", "close"):
            if key in body and not isinstance(body[key], bool):
                raise GateError("INVALID_PARAM_VALUE", message=key)
        text = self.check_text(body, "api")
        resting = price != 0 and tif in ("gtc", "poc")
        order = {"id": next(self.ids), "user": 10001, "underlying": item["underlying"],
                 "create_time": seconds_to_ms(), "status": "open", "contract": item["name"], "size": size,
                 "iceberg": 0, "price": plain(price), "is_close": False,
                 "is_reduce_only": bool(body.get("reduce_only", False)), "is_liq": False, "tif": tif,
                 "left": size if resting else 0, "fill_price": "0" if resting else item["mark_price"],
                 "text": text, "tkfr": "0.0003", "mkfr": "0.0003", "refu": 0, "refr": "0"}
        self.order_keys[str(order["id"])] = request.headers.get("KEY")
        if resting:
            self.option_orders.append(order)
        else:
            order.update(status="finished", finish_as="filled", finish_time=seconds_to_ms())
            self.option_positions[item["name"]] = self.option_positions.get(item["name"], 0) + size
            self.option_finished.append(copy.deepcopy(order))
        self.push_option_order(request.headers.get("KEY"), order)
        return copy.deepcopy(order)

    def option_matching(self, request: web.Request, finished: bool = False) -> list[dict]:
        q = request.query
        side = q.get("side")
        if side not in (None, "ask", "bid"):
            raise GateError("INVALID_PARAM_VALUE", message="side must be ask or bid")
        source = list(reversed(self.option_finished)) if finished else self.option_orders
        return [o for o in source
                if ("contract" not in q or o["contract"] == q["contract"])
                and ("underlying" not in q or o["underlying"] == q["underlying"])
                and (side is None or (side == "bid") == (o["size"] > 0))]

    # GET /options/orders: the status is required; ended orders most recent first.
    def option_list(self, request: web.Request) -> list:
        self.private(request)
        found = self.option_matching(request, finished=not self.open_wanted(request))
        offset = int(request.query.get("offset", "0"))
        limit = int(request.query.get("limit", "100"))
        return copy.deepcopy(found[offset:offset + limit])

    # GET /options/orders/{order_id}: by Gate.io's id alone.
    # https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order-3
    def option_get(self, request: web.Request) -> dict:
        self.private(request)
        wanted = request.match_info["order_id"]
        if not wanted.isdigit():
            raise GateError("INVALID_PARAM_VALUE", message="order_id must be an integer")
        for order in self.option_orders + list(reversed(self.option_finished)):
            if str(order["id"]) == wanted:
                return copy.deepcopy(order)
        raise GateError("ORDER_NOT_FOUND")

    def option_closed(self, request: web.Request, order: dict) -> dict:
        self.option_orders.remove(order)
        done = copy.deepcopy(order)
        done.update(status="finished", finish_as="cancelled", finish_time=seconds_to_ms())
        self.option_finished.append(copy.deepcopy(done))
        self.push_option_order(request.headers.get("KEY"), done)
        return done

    # DELETE /options/orders/{order_id}: by Gate.io's id only.
    def option_cancel(self, request: web.Request) -> dict:
        self.private(request)
        wanted = request.match_info["order_id"]
        for order in self.option_orders:
            if str(order["id"]) == wanted:
                return self.option_closed(request, order)
        raise GateError("ORDER_NOT_FOUND")

    # DELETE /options/orders
    def option_cancel_all(self, request: web.Request) -> list:
        self.private(request)
        return [self.option_closed(request, o) for o in self.option_matching(request)]

    # GET /options/positions
    def option_positions_list(self, request: web.Request) -> list:
        self.private(request)
        out = []
        for name, size in self.option_positions.items():
            item = self.option_of(name)
            out.append({"user": 10001, "underlying": item["underlying"], "underlying_price": "30000",
                        "contract": name, "size": size, "entry_price": item["mark_price"],
                        "mark_price": item["mark_price"], "mark_iv": "0.9638", "realised_pnl": "-0.25",
                        "unrealised_pnl": "0", "pending_orders": 0, "close_order": None, "delta": "-0.0046",
                        "gamma": "0.0001", "vega": "2.87", "theta": "-1.5"})
        return out

    # --- orders ----------------------------------------------------------

    # The accounts of the spot order interface: "spot - spot account, margin
    # - leveraged account, unified - unified account"; the cross-margin
    # account ("cross_margin") was retired with /margin/cross/accounts.
    # Orders default to the spot account, or the unified account for a user
    # who has one ("Default is `spot` [...] If the user has a `unified`
    # account, the default is to place orders with the unified account"). An
    # account in classic mode has no unified account to trade on: naming it
    # is refused (the page names no label for this; the fake says
    # INVALID_PARAM_VALUE).
    # https://www.gate.io/docs/developers/apiv4/en/#create-an-order
    def check_account(self, account: str | None, request: web.Request) -> str:
        classic = self.mode_of(request.headers.get("KEY", "")) == "classic"
        account = account or ("spot" if classic else "unified")
        if account not in ("spot", "margin", "unified"):
            raise GateError("INVALID_PARAM_VALUE", message=f"invalid account {account}")
        if account == "unified" and classic:
            raise GateError("INVALID_PARAM_VALUE", message="unified account is not enabled in classic mode")
        return account

    def find(self, request: web.Request) -> dict:
        name = request.query.get("currency_pair")
        if name is None:
            raise GateError("MISSING_REQUIRED_PARAM", message="currency_pair is required")
        wanted = request.match_info["order_id"]
        for order in self.orders:
            if order["currency_pair"] == name and wanted in (order["id"], order["text"]):
                return order
        raise GateError("ORDER_NOT_FOUND")

    # POST /spot/orders
    def create_order(self, request: web.Request) -> dict:
        self.private(request)
        body = self.json_body(request)
        pair = self.pair(body.get("currency_pair"))
        if pair is None:
            raise GateError("INVALID_CURRENCY_PAIR")
        account = self.check_account(body.get("account"), request)
        text = self.check_text(body, "apiv4")
        side = body.get("side")
        if side not in ("buy", "sell"):
            raise GateError("INVALID_PARAM_VALUE", message="side")
        order_type = body.get("type", "limit")
        if order_type not in ("limit", "market"):
            raise GateError("INVALID_PARAM_VALUE", message="type")
        tif = body.get("time_in_force", "gtc")
        if tif not in ("gtc", "ioc", "poc", "fok"):
            raise GateError("INVALID_PARAM_VALUE", message="time_in_force")
        amount = decimal_of(body.get("amount"))
        if amount is None or amount <= 0:
            raise GateError("INVALID_PARAM_VALUE", message="amount")
        if order_type == "limit":
            price = decimal_of(body.get("price"))
            if price is None or price <= 0:
                raise GateError("INVALID_PARAM_VALUE", message="price")
        else:
            if "price" in body or tif not in ("ioc", "fok"):
                raise GateError("INVALID_PARAM_VALUE", message="market orders take no price and ioc or fok")
            price = self.book_mid[pair["id"]]
        for key in ("auto_borrow", "auto_repay"):
            if key in body and not isinstance(body[key], bool):
                raise GateError("INVALID_PARAM_VALUE", message=key)
        # Borrowing is for the leveraged and the unified account; repaying
        # with the order's proceeds for the unified account alone.
        if body.get("auto_borrow") and account not in ("margin", "unified"):
            raise GateError("INVALID_PARAM_VALUE", message="auto_borrow needs a margin or unified account")
        if body.get("auto_repay") and account != "unified":
            raise GateError("INVALID_PARAM_VALUE", message="auto_repay needs the unified account")
        # Market buys state the amount in the quote currency.
        base_amount = amount / price if order_type == "market" and side == "buy" else amount
        if base_amount < Decimal(pair.get("min_base_amount", "0")) or \
                base_amount * price < Decimal(pair.get("min_quote_amount", "0")):
            raise GateError("INVALID_PARAM_VALUE", message="amount below the pair's minimum")
        stated_in_base = not (order_type == "market" and side == "buy")
        if stated_in_base and amount.as_tuple().exponent < -pair["amount_precision"]:
            raise GateError("INVALID_PARAM_VALUE", message="amount precision")
        # What the order spends: a buy's quote (a market buy's amount), a sell's base.
        spends = (pair["quote"], amount if not stated_in_base else amount * price) if side == "buy" \
            else (pair["base"], amount)
        self.reserve(spends[0], spends[1], bool(body.get("auto_borrow")))
        now = time.time()
        resting = order_type == "limit" and tif in ("gtc", "poc")
        order = {
            "id": str(next(self.ids)), "text": text, "amend_text": "-",
            "create_time": str(int(now)), "update_time": str(int(now)),
            "create_time_ms": int(now * 1000), "update_time_ms": int(now * 1000),
            "status": "open", "currency_pair": pair["id"], "type": order_type,
            "account": account, "side": side, "amount": plain(amount),
            "price": plain(price if order_type == "limit" else Decimal(0)),
            "time_in_force": tif, "iceberg": str(body.get("iceberg", "0")), "left": plain(amount),
            "filled_amount": "0", "fill_price": "0", "filled_total": "0", "avg_deal_price": None,
            "fee": "0", "fee_currency": pair["base"] if side == "buy" else pair["quote"], "point_fee": "0",
            "gt_fee": "0", "gt_maker_fee": "0", "gt_taker_fee": "0", "gt_discount": False,
            "rebated_fee": "0", "rebated_fee_currency": pair["quote"], "finish_as": "open",
        }
        self.order_keys[order["id"]] = request.headers.get("KEY")
        self.push_spot_order(request.headers.get("KEY"), order, "put")
        if resting:
            self.orders.append(order)
        else:
            self.trade(order, price, now)
            self.finished.append(copy.deepcopy(order))
            self.push_spot_order(request.headers.get("KEY"), order, "finish")
        return copy.deepcopy(order)

    # GET /spot/orders
    def list_orders(self, request: web.Request) -> list:
        self.private(request)
        q = request.query
        if "currency_pair" not in q or "status" not in q:
            raise GateError("MISSING_REQUIRED_PARAM", message="currency_pair and status are required")
        if q["status"] not in ("open", "finished"):
            raise GateError("INVALID_PARAM_VALUE", message="status")
        self.check_account(q.get("account"), request)
        limit = int(q.get("limit", "100"))
        # Ended orders most recent first.
        source = self.orders if q["status"] == "open" else list(reversed(self.finished))
        found = [o for o in source if o["currency_pair"] == q["currency_pair"]
                 and ("side" not in q or o["side"] == q["side"])]
        return copy.deepcopy(found[:limit])

    def closed(self, order: dict) -> dict:
        self.orders.remove(order)
        self.release(order)
        done = copy.deepcopy(order)
        done["status"] = "cancelled"
        done["finish_as"] = "cancelled"
        done["update_time_ms"] = int(time.time() * 1000)
        self.finished.append(copy.deepcopy(done))
        return done

    # GET /spot/orders/{order_id}: by id, or by text while the order rests.
    # https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order
    def get_order(self, request: web.Request) -> dict:
        self.private(request)
        self.check_account(request.query.get("account"), request)
        name = request.query.get("currency_pair")
        wanted = request.match_info["order_id"]
        for order in self.orders:
            if (name is None or order["currency_pair"] == name) and wanted in (order["id"], order["text"]):
                return copy.deepcopy(order)
        for order in reversed(self.finished):
            if (name is None or order["currency_pair"] == name) and order["id"] == wanted:
                return copy.deepcopy(order)
        raise GateError("ORDER_NOT_FOUND")

    def fill_order(self, wanted: str) -> int:
        """Fills a resting order of any market at its price; returns how many
        sessions were told."""
        for order in self.orders:
            if wanted in (order["id"], order["text"]):
                self.orders.remove(order)
                self.trade(order, Decimal(order["price"]), time.time())
                self.finished.append(copy.deepcopy(order))
                return self.push_spot_order(self.account_of(order), order, "finish")
        for settle, resting in self.futures_orders.items():
            for order in resting:
                if wanted in (str(order["id"]), order["text"]):
                    resting.remove(order)
                    order.update(status="finished", finish_as="filled", left=0, fill_price=order["price"],
                                 finish_time=time.time())
                    held = self.positions[settle]
                    held[order["contract"]] = held.get(order["contract"], 0) + order["size"]
                    self.futures_finished[settle].append(copy.deepcopy(order))
                    return self.push_futures_order(self.account_of(order), settle, order)
        for order in self.option_orders:
            if wanted in (str(order["id"]), order["text"]):
                self.option_orders.remove(order)
                order.update(status="finished", finish_as="filled", left=0, fill_price=order["price"],
                             finish_time=seconds_to_ms())
                self.option_positions[order["contract"]] = self.option_positions.get(order["contract"], 0) + \
                    order["size"]
                self.option_finished.append(copy.deepcopy(order))
                return self.push_option_order(self.account_of(order), order)
        raise GateError("ORDER_NOT_FOUND")

    def trade(self, order: dict, price: Decimal, now: float) -> None:
        """Fills a spot order at `price`, as Gate.io reports it: "filled_amount"
        in the base coin, "filled_total" in the quote coin, "left" in the
        amount's coin. A market buy spends its quote amount on whole steps of
        the base coin (amount_precision); the quote it cannot spend is left.
        The coins move: what was spent, and what was received less its fee."""
        pair = self.pair(order["currency_pair"])
        amount = Decimal(order["amount"])
        quote_sized = order["type"] == "market" and order["side"] == "buy"
        if quote_sized:
            step = Decimal(1).scaleb(-pair["amount_precision"])
            base = (amount / price).quantize(step, rounding="ROUND_DOWN")
        else:
            base = amount
        total = base * price
        left = amount - total if quote_sized else Decimal(0)
        order.update(status="closed", finish_as="filled", left=plain(left), filled_amount=plain(base),
                     fill_price=plain(total), filled_total=plain(total), avg_deal_price=plain(price),
                     update_time=str(int(now)), update_time_ms=int(now * 1000))
        self.charge(order, base)
        fee = Decimal(order["fee"])
        if order["side"] == "buy":
            # Reserved: the quote amount (market) or amount x price (limit).
            reserved = amount if quote_sized else amount * Decimal(order["price"])
            self.settle(pair["quote"], reserved, total)
            self.credit(pair["base"], base - (fee if order["fee_currency"] == pair["base"] else 0))
        else:
            self.settle(pair["base"], amount, base)
            self.credit(pair["quote"], total - (fee if order["fee_currency"] == pair["quote"] else 0))

    def coin(self, name: str) -> dict:
        zero = {"available": "0", "freeze": "0", "borrowed": "0", "interest": "0", "negative_liab": "0",
                "futures_pos_liab": "0", "equity": "0", "total_freeze": "0", "total_liab": "0"}
        return self.cross_balances.setdefault(name, zero)

    def move(self, name: str, available: Decimal = Decimal(0), freeze: Decimal = Decimal(0),
             borrowed: Decimal = Decimal(0)) -> None:
        held = self.coin(name)
        free = Decimal(held["available"]) + available
        frozen = Decimal(held["freeze"]) + freeze
        held.update(available=plain(free), freeze=plain(frozen), total_freeze=plain(frozen),
                    borrowed=plain(Decimal(held["borrowed"]) + borrowed), equity=plain(free + frozen))

    def reserve(self, name: str, quantity: Decimal, borrow: bool) -> None:
        """Freezes what an order spends; refused with BALANCE_NOT_ENOUGH when
        the account cannot cover it, unless the order borrows the shortfall."""
        short = quantity - Decimal(self.cross_balances.get(name, {}).get("available", "0"))
        if short > 0:
            if not borrow:
                raise GateError("BALANCE_NOT_ENOUGH")
            self.move(name, available=short, borrowed=short)
        self.move(name, available=-quantity, freeze=quantity)

    def settle(self, name: str, reserved: Decimal, spent: Decimal) -> None:
        """An order's reservation ends: what it spent leaves, the rest is free again."""
        self.move(name, available=reserved - spent, freeze=-reserved)

    def credit(self, name: str, quantity: Decimal) -> None:
        self.move(name, available=quantity)

    def release(self, order: dict) -> None:
        """What a resting order reserved, free again when it is cancelled."""
        pair = self.pair(order["currency_pair"])
        amount = Decimal(order["left"])
        if order["side"] == "buy":
            self.settle(pair["quote"], amount * Decimal(order["price"]), Decimal(0))
        else:
            self.settle(pair["base"], amount, Decimal(0))

    def charge(self, order: dict, base_filled: Decimal) -> None:
        """Sets a filled spot order's fees: the pair's rate on what the fill
        received (a buy's base coin, a sell's quote coin), or on its value in
        GT or points where the account deducts them so."""
        pair = self.pair(order["currency_pair"])
        rate = Decimal(pair["fee"]) / 100
        buy = order["side"] == "buy"
        received = base_filled if buy else Decimal(order["filled_total"])
        fee = received * rate
        by = self.fee_deductions.get(self.account_of(order) or "")
        if by == "gt":
            order.update(fee="0", gt_fee=plain(Decimal(order["filled_total"]) * rate / GT_PRICE), gt_discount=True)
        elif by == "point":
            order.update(fee="0", point_fee=plain(Decimal(order["filled_total"]) * rate))
        else:
            order.update(fee=plain(fee), fee_currency=pair["base"] if buy else pair["quote"])

    def account_of(self, order: dict) -> str | None:
        return self.order_keys.get(str(order["id"]))

    # DELETE /spot/orders/{order_id}
    def cancel_order(self, request: web.Request) -> dict:
        self.private(request)
        self.check_account(request.query.get("account"), request)
        done = self.closed(self.find(request))
        self.push_spot_order(request.headers.get("KEY"), done, "finish")
        return done

    # DELETE /spot/orders
    def cancel_all(self, request: web.Request) -> list:
        self.private(request)
        q = request.query
        if "currency_pair" not in q:
            raise GateError("MISSING_REQUIRED_PARAM", message="currency_pair is required")
        self.check_account(q.get("account"), request)
        return [self.closed(o) for o in list(self.orders)
                if o["currency_pair"] == q["currency_pair"] and ("side" not in q or o["side"] == q["side"])]

    # PATCH /spot/orders/{order_id}: the new amount and price travel in the body.
    def amend_order(self, request: web.Request) -> dict:
        self.private(request)
        self.check_account(request.query.get("account"), request)
        order = self.find(request)
        body = self.json_body(request)
        if "amount" not in body and "price" not in body:
            raise GateError("INVALID_PARAM_VALUE", message="amount or price is required")
        amended = dict(order)
        for key in ("amount", "price"):
            if key in body:
                value = decimal_of(body[key])
                if value is None or value <= 0:
                    raise GateError("INVALID_PARAM_VALUE", message=key)
                amended[key] = plain(value)
        amended["left"] = amended["amount"]
        # The amended order reserves afresh what it spends.
        pair = self.pair(order["currency_pair"])
        self.release(order)
        buy = order["side"] == "buy"
        try:
            self.reserve(pair["quote"] if buy else pair["base"],
                         Decimal(amended["amount"]) * (Decimal(amended["price"]) if buy else 1), False)
        except GateError:
            self.reserve(pair["quote"] if buy else pair["base"],
                         Decimal(order["left"]) * (Decimal(order["price"]) if buy else 1), True)
            raise
        order.update(amended)
        order["update_time_ms"] = int(time.time() * 1000)
        return copy.deepcopy(order)

    # GET /unified/accounts: the account's every currency (Gate.io's cross
    # margin account, whose /margin/cross/accounts was removed on 2025-04-01).
    # https://www.gate.io/docs/developers/apiv4/en/#get-unified-account-information
    def unified_account(self, request: web.Request) -> dict:
        self.private(request)
        # The unified balances are valid only in the unified modes: a classic
        # account's money is in its product accounts.
        classic = self.mode_of(request.headers["KEY"]) == "classic"
        balances = {} if classic else copy.deepcopy(self.cross_balances)
        wanted = request.query.get("currency")
        if wanted is not None:
            balances = {c: b for c, b in balances.items() if c == wanted}
        return {"user_id": self.user_id_of(request.headers["KEY"]), "refresh_time": int(time.time() * 1000),
                "locked": False, "balances": balances, "total": "40000", "borrowed": "0",
                "total_initial_margin": "12.5", "total_margin_balance": "40000",
                "total_maintenance_margin": "2.5", "total_initial_margin_rate": "3200",
                "total_maintenance_margin_rate": "16000", "total_available_margin": "39987.5",
                "unified_account_total": "40000", "unified_account_total_liab": "0",
                "unified_account_total_equity": "40000", "leverage": "1", "spot_order_loss": "0",
                "spot_hedge": False, "use_funding": False, "is_all_collateral": True}

    # GET /spot/accounts: the spot account, where a classic account's coins
    # are ("available", and "locked": "Locked amount, used in trading"). In
    # the unified modes the coins are the unified account's and the spot
    # account holds none.
    # https://www.gate.io/docs/developers/apiv4/en/#list-spot-trading-accounts
    def spot_accounts(self, request: web.Request) -> list:
        self.private(request)
        if self.mode_of(request.headers["KEY"]) != "classic":
            return []
        wanted = request.query.get("currency")
        return [{"currency": c, "available": b["available"], "locked": b["freeze"], "update_id": 1}
                for c, b in self.cross_balances.items() if wanted is None or c == wanted]

    def mode_of(self, key: str) -> str:
        return self.unified_modes.get(key, "multi_currency")

    # GET /unified/unified_mode: classic, single_currency, multi_currency or portfolio.
    # https://www.gate.io/docs/developers/apiv4/en/#query-mode-of-the-unified-account
    def unified_mode(self, request: web.Request) -> dict:
        self.private(request)
        return {"mode": self.mode_of(request.headers["KEY"]),
                "settings": {"usdt_futures": True, "spot_hedge": False, "use_funding": False, "options": True}}

    # GET /options/accounts: the options account, its user id included.
    # https://www.gate.io/docs/developers/apiv4/en/#listoptionsaccount-responses
    def option_account(self, request: web.Request) -> dict:
        self.private(request)
        return {"user": self.user_id_of(request.headers["KEY"]), "total": "1000", "position_value": "0",
                "equity": "1000", "short_enabled": False, "mmp_enabled": False, "liq_triggered": False,
                "margin_mode": 0, "unrealised_pnl": "0", "init_margin": "0", "maint_margin": "0",
                "order_margin": "0", "ask_order_margin": "0", "bid_order_margin": "0", "available": "1000",
                "point": "0", "currency": "USDT", "orders_limit": 10, "position_notional_limit": 1000000}


def make_server() -> FakeServer:
    return FakeServer(FakeGateIo())


if __name__ == "__main__":
    run_process(FakeGateIo)
