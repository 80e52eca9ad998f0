"""Historical data: candles of a pair over a time range, the same history a
run uses for backtests and for priming live strategies.

Two sources, chosen by ``Datahub.connect``:

- no argument: Bybit's public linear-futures kline interface, whatever
  exchange is asked for (the exchange only labels the candles). Long ranges are
  fetched in pieces of 1,000 candles with a short pause between requests.
- ``kline_path`` or ``trade_path``: CSV files without a header line, times in
  milliseconds since the Unix epoch. Nothing is read until ``candle`` or
  ``trade`` is awaited, and each call reads its file afresh.

Every method returns an ``asyncio.Future`` of the running event loop at once;
argument errors raise at the call, every other failure raises ``Exception``
when the future is awaited.
"""

import asyncio
import datetime
import os
from typing import final

from .models import Candle, Exchange, Interval, OrderSide, Symbol, Trade

__all__ = ["Datahub"]

@final
class Datahub:
    @staticmethod
    def connect(
        url: str | None = None,
        kline_path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
        trade_path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
    ) -> asyncio.Future[Datahub]:
        """Opens a history source: the exchange with no argument, a CSV
        candle file with ``kline_path``, or a CSV trade file with ``trade_path``.
        A path is a ``str``, ``bytes`` or ``os.PathLike`` (``pathlib.Path``).

        Awaiting fails with ``Exception("Clickhouse feature not enabled.")`` for
        ``url`` alone and ``Exception("Unsupported values")`` for any other mix
        (both paths, or ``url`` with a path). Calling ``Datahub()`` directly
        raises ``Exception``; instances come only from this method.
        """
    def candle(
        self,
        symbol: Symbol,
        interval: Interval,
        exchange: Exchange,
        start_time: datetime.datetime,
        end_time: datetime.datetime,
    ) -> asyncio.Future[list[Candle]]:
        """The candles of ``symbol`` from ``start_time`` to ``end_time``.

        Both times must be aware datetimes in ``datetime.timezone.utc``
        (``TypeError("Not datetime.timezone.utc")`` otherwise). A CSV file must
        cover exactly the requested range; its rows come back in file order,
        labelled with the given symbol, interval and exchange. Exchange candles
        come back oldest first, each open time once.
        """
    def trade(self, symbol: Symbol, side: OrderSide, exchange: Exchange) -> asyncio.Future[list[Trade]]:
        """The trades of the CSV trade file, in file order, labelled with the
        given symbol, side and exchange.

        Rows: id, price, quantity and an optional time in milliseconds since
        the epoch, on every row or on none. A file without times does not say
        when its trades were: their ``timestamp`` is the epoch,
        1970-01-01T00:00:00Z. A row whose price is not a finite number above
        0, whose quantity is negative or not finite, or whose field does not
        read fails with the file, the line and the reason ("trades.csv, line
        3: the price 0 is not a finite number greater than 0"). The exchange
        source has no trade history and fails with a "not supported"
        ``Exception``.
        """
