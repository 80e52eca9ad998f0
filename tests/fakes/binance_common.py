"""What the fake Binance's interfaces share: its error texts, its error
type and its number helpers (see tests/fakes/binance.py)."""

from __future__ import annotations

import time
from decimal import Decimal

from tests.fakes.harness import decimal_of  # noqa: F401


# Default messages of the codes the fake answers with.
MESSAGES = {
    -1003: "Too much request weight used; current limit is 6000 request weight per 1 MINUTE.",
    -1013: "Filter failure",
    -1015: "Too many new orders; current limit is 100 orders per 10 SECOND.",
    -1021: "Timestamp for this request is outside of the recvWindow.",
    -1022: "Signature for this request is not valid.",
    -1100: "Illegal characters found in a parameter.",
    -1102: "Mandatory parameter was not sent, was empty/null, or malformed.",
    -1106: "A parameter was sent when not required.",
    -1111: "Precision is over the maximum defined for this asset.",
    -1115: "Invalid timeInForce.",
    -1116: "Invalid orderType.",
    -1117: "Invalid side.",
    -1121: "Invalid symbol.",
    -1125: "This listenKey does not exist.",
    -2010: "Account has insufficient balance for requested action.",
    -2011: "Unknown order sent.",
    -2013: "Order does not exist.",
    -2014: "API-key format invalid.",
    -2015: "Invalid API-key, IP, or permissions for action.",
    -2019: "Margin is insufficient.",
    -4059: "No need to change position side.",
    -4061: "Order's position side does not match user's setting.",
    -4067: "Position side cannot be changed if there exists open orders.",
    -4068: "Position side cannot be changed if there exists position.",
}


def now_ms() -> int:
    return int(time.time() * 1000)


def plain(number: Decimal, places: int = 8) -> str:
    return f"{number:.{places}f}"


def moved(held: Decimal, entry: Decimal, signed: Decimal, price: Decimal) -> tuple[Decimal, Decimal]:
    """A position of `held` at `entry` after a fill of `signed` (negative: a sell) at `price`: its
    quantity and entry, the average of what opened it (0 once flat)."""
    total = held + signed
    if total == 0:
        return total, Decimal(0)
    if held == 0 or (held > 0) == (signed > 0):
        return total, (entry * abs(held) + price * abs(signed)) / abs(total)
    return total, entry


class BinanceError(Exception):
    def __init__(self, code: int, msg: str | None = None, status: int = 400) -> None:
        super().__init__(msg or MESSAGES.get(code, "error"))
        self.code = code
        self.msg = msg or MESSAGES.get(code, "error")
        self.status = status
