"""Live market data from several exchanges at once, without a strategy:
candles of chosen symbols and intervals, and aggregated order books that put
the local order books of several exchanges for one symbol side by side.

``MarketCollector.connect`` opens one public market-data stream connection
and one REST client per listed exchange; the subscribe methods ask the
collector for streams, and the listen methods take what it collected, one
item per call::

    collector = await MarketCollector.connect([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet)])
    await collector.subscribe_candle(Symbol("BTC", "USDT"), Interval.OneMinute, Exchange.BybitLinear)
    while True:
        candle = await collector.listen_candle()

A subscription is answered only in the engine's log (logger
``market_collector.market_collector``): a repeat of a running subscription,
an exchange the collector was not connected with, or a stream the exchange
refuses is logged and nothing arrives for it. The candles of every candle
subscription arrive interleaved through ``listen_candle``; likewise the
aggregated books. Every method returns an ``asyncio.Future`` of the running
event loop at once; argument errors raise at the call, other failures raise
``Exception`` when the future is awaited.
"""

import asyncio
from collections.abc import Sequence
from typing import final

from .models import Candle, Exchange, ExchangeConfig, Interval, LocalOrderBookUpdate, OrderBookSubscriptionParams, Symbol

__all__ = ["MarketCollector"]

@final
class MarketCollector:
    def __new__(cls) -> MarketCollector:
        """Always raises ``Exception``: call the 'connect' static method instead."""

    @staticmethod
    def connect(exchanges: list[ExchangeConfig]) -> asyncio.Future[MarketCollector]:
        """Builds and starts a collector over the exchanges of the list (a
        ``list``: a tuple raises ``TypeError``); public streams only, no keys.

        Awaiting fails with ``Exception`` carrying the first exchange's
        failure in list order (for example "This exchange is has no support
        yet" for an exchange whose streams are not built). An empty list makes
        a collector that refuses every subscription.
        """
    def subscribe_candle(
        self, symbol: Symbol, interval: Interval, exchange: Exchange, params: dict[object, object] | None = None
    ) -> asyncio.Future[None]:
        """Asks for the candles of ``symbol`` at ``interval`` from ``exchange``.

        ``params`` are extra stream parameters: keys and values are turned into
        text with ``str()``. The future completes once the collector has the
        request; the same symbol, interval and exchange while that stream
        runs is refused (logged).
        """
    def subscribe_aggregated_order_book(
        self, symbol: Symbol, depth: int, exchanges: Sequence[tuple[Exchange, OrderBookSubscriptionParams]]
    ) -> asyncio.Future[None]:
        """Asks for one aggregated order book of ``symbol`` over ``exchanges``,
        each with the order-book parameters its stream is opened with.

        Each book starts empty and fills from its exchange's stream (a
        snapshot replaces it, a delta applies on top); after every message of
        any of them ``listen_aggregated_order_book`` gets one update per
        exchange, sides cut to ``depth`` levels. ``depth`` must fit 0 to
        2**64-1 (``OverflowError``); a tuple of another length than 2 raises
        ``ValueError``; an item that is not a tuple (a bare ``Exchange``), or
        a pair of other classes, raises ``TypeError`` naming ``exchanges``.
        """
    def listen_candle(self) -> asyncio.Future[Candle]:
        """The next candle of any candle subscription; waits without a limit.
        Fails with "receiving on a closed channel" once the collector is gone."""
    def listen_aggregated_order_book(self) -> asyncio.Future[list[LocalOrderBookUpdate]]:
        """The next aggregated update: one ``LocalOrderBookUpdate`` per
        exchange of the subscription. A reader that falls behind gets the
        newest picture; the ones in between are dropped (logged)."""
