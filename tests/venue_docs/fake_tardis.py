"""A fake Tardis Machine server (docs.tardis.dev/tardis-machine, "Streaming
Real-Time Data"): WebSocket /ws-stream-normalized?options=[...] streaming
normalized `trade_bar` messages (name trade_bar_<interval>, kind "time",
ISO-8601 openTimestamp/closeTimestamp/timestamp/localTimestamp). Plain ws, as
the real server serves."""

from __future__ import annotations

import datetime as dt
import json
import urllib.parse

import websockets

from common import FakeServer


def iso(ms: int) -> str:
    return dt.datetime.fromtimestamp(ms / 1000, dt.timezone.utc).isoformat(timespec="milliseconds").replace(
        "+00:00", "Z")


class FakeTardis(FakeServer):
    def __init__(self) -> None:
        super().__init__("fake-tardis")
        self.connections = []
        self.options: list = []
        self.lt.call(self._start())
        self.url = f"ws://127.0.0.1:{self.port}"

    async def _start(self):
        self.port = await self._listen_ws(None)

    async def _ws(self, ws):
        path = ws.request.path
        query = urllib.parse.urlparse(path).query
        opts = urllib.parse.parse_qs(query).get("options", ["null"])[0]
        try:
            self.options.append({"path": urllib.parse.urlparse(path).path, "options": json.loads(opts)})
        except ValueError:
            self.options.append({"path": path, "options": opts})
        self.connections.append(ws)
        try:
            async for _ in ws:
                pass
        except websockets.ConnectionClosed:
            pass
        finally:
            self.connections.remove(ws)

    def send_bar(self, exchange: str, symbol: str, open_ms: int, interval_ms: int, o, h, l, c, v=1.0) -> None:
        bar = {"type": "trade_bar", "symbol": symbol, "exchange": exchange,
               "name": f"trade_bar_{interval_ms // 1000}s" if interval_ms % 60000 else f"trade_bar_{interval_ms // 60000}m",
               "interval": interval_ms, "kind": "time", "open": o, "high": h, "low": l, "close": c, "volume": v,
               "buyVolume": v / 2, "sellVolume": v / 2, "trades": 3, "vwap": c,
               "openTimestamp": iso(open_ms), "closeTimestamp": iso(open_ms + interval_ms),
               "timestamp": iso(open_ms + interval_ms), "localTimestamp": iso(open_ms + interval_ms)}

        async def go():
            for ws in list(self.connections):
                await ws.send(json.dumps(bar))
        self.lt.call(go())
