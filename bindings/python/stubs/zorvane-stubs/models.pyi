"""The data classes and enums of the zorvane engine: what strategies receive
from the engine (candles, order updates, trades, positions, performance) and
what they build themselves (run configuration, order and stop parameters).

Conventions shared by every class:

- Reading a property returns a new object holding a copy: changing it does not
  change its owner (``candle.symbol.base = "X"`` leaves the candle as it was;
  assign a whole new value instead).
- Assigning a property converts the value and stores a copy; a refused value
  raises ``TypeError`` and leaves the property unchanged. A value of the right
  type that the field cannot hold raises ``ValueError`` naming the field: an
  integer out of its range (``"`candle_length` must be an integer from 0 to
  65535, got -1"``; also an ``OverflowError``), an empty order id. Deleting a
  property raises ``AttributeError``.
- File paths take a ``str``, ``bytes`` or ``os.PathLike`` (``pathlib.Path``)
  and read back as ``str``.
- Timestamps are timezone-aware ``datetime.datetime`` values in
  ``datetime.timezone.utc`` with microsecond precision; other zones and naive
  datetimes are refused with ``TypeError("Not datetime.timezone.utc")``.
- ``repr()`` (and ``str()``) of a record is its compact JSON text with camelCase
  keys in property order, except for ``DatahubConfig`` and ``StopParams``,
  which keep Python's default object text; of an enum value, its JSON text in
  double quotes.
- Enum values compare equal to an int (anything with ``__index__``) or a value
  of the same class; only ``Interval`` values are hashable. Compare enum values
  with ``==``, not ``is``.
- Classes without a constructor raise ``TypeError("No constructor defined")``;
  no class can be subclassed.
"""

import datetime
import os
from collections.abc import Sequence
from typing import ClassVar, final

__all__ = [
    "Exchange",
    "Environment",
    "OrderSide",
    "OrderType",
    "OrderStatus",
    "TimeInForce",
    "PositionSide",
    "PositionMargin",
    "Interval",
    "Direction",
    "RuntimeMode",
    "OrderSizeUnit",
    "ExchangeConfig",
    "OrderBookSubscriptionParams",
    "Symbol",
    "Candle",
    "Trade",
    "OrderResponse",
    "OrderUpdate",
    "Position",
    "PositionData",
    "ExchangePosition",
    "Balance",
    "Order",
    "Level",
    "LocalOrderBookUpdate",
    "OrderSize",
    "DatahubConfig",
    "RuntimeConfig",
    "StopParams",
    "OrderParams",
    "OpenedTrade",
    "ClosedTrade",
    "MaxDrawdown",
    "SharpeRatioData",
    "SharpeRatio",
    "MonteCarloData",
    "MonteCarlo",
    "FloatWithTime",
    "Performance",
    "CopyTradeUpdate",
]

@final
class Exchange:
    """An exchange-market pair the engine trades on (17 of the engine's pairs)."""

    BinanceSpot: ClassVar[Exchange]
    """0, binance_spot"""
    BinanceLinear: ClassVar[Exchange]
    """1, binance_linear"""
    BinanceInverse: ClassVar[Exchange]
    """2, binance_inverse"""
    BybitSpot: ClassVar[Exchange]
    """3, bybit_spot"""
    BybitLinear: ClassVar[Exchange]
    """4, bybit_linear"""
    BybitInverse: ClassVar[Exchange]
    """5, bybit_inverse"""
    OkxSpot: ClassVar[Exchange]
    """6, okx_spot"""
    OkxLinear: ClassVar[Exchange]
    """7, okx_linear"""
    OkxInverse: ClassVar[Exchange]
    """8, okx_inverse"""
    KucoinSpot: ClassVar[Exchange]
    """9, kucoin_spot"""
    KucoinLinear: ClassVar[Exchange]
    """10, kucoin_linear"""
    KucoinInverse: ClassVar[Exchange]
    """11, kucoin_inverse"""
    GateIoSpot: ClassVar[Exchange]
    """12, gate_io_spot"""
    GateIoLinear: ClassVar[Exchange]
    """13, gate_io_linear"""
    GateIoInverse: ClassVar[Exchange]
    """14, gate_io_inverse"""
    ZoomexLinear: ClassVar[Exchange]
    """15, zoomex_linear"""
    ZoomexInverse: ClassVar[Exchange]
    """16, zoomex_inverse"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Environment:
    """The deployment of an exchange: its test network, its demo service or its production service."""

    Testnet: ClassVar[Environment]
    """0, testnet"""
    Demo: ClassVar[Environment]
    """1, demo"""
    Mainnet: ClassVar[Environment]
    """2, mainnet"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class OrderSide:
    """The side of an order or a trade."""

    Buy: ClassVar[OrderSide]
    """0, buy"""
    Sell: ClassVar[OrderSide]
    """1, sell"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class OrderType:
    """The type of an order. Stop orders arrive as Market or Limit."""

    Market: ClassVar[OrderType]
    """0, market"""
    Limit: ClassVar[OrderType]
    """1, limit"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class OrderStatus:
    """The state of an order."""

    Created: ClassVar[OrderStatus]
    """0, created"""
    PartiallyFilled: ClassVar[OrderStatus]
    """1, partially_filled"""
    PartiallyFilledCancelled: ClassVar[OrderStatus]
    """2, partially_filled_cancelled"""
    Filled: ClassVar[OrderStatus]
    """3, filled"""
    Cancelled: ClassVar[OrderStatus]
    """4, cancelled"""
    Rejected: ClassVar[OrderStatus]
    """5, rejected"""
    CancelRejected: ClassVar[OrderStatus]
    """6, cancel_rejected"""
    Untriggered: ClassVar[OrderStatus]
    """7, untriggered"""
    Triggered: ClassVar[OrderStatus]
    """8, triggered"""
    Deactivated: ClassVar[OrderStatus]
    """9, deactivated"""
    Active: ClassVar[OrderStatus]
    """10, active"""
    Updated: ClassVar[OrderStatus]
    """11, updated"""
    ReplaceRejected: ClassVar[OrderStatus]
    """12, replace_rejected"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class TimeInForce:
    """How long an order stays open."""

    GTC: ClassVar[TimeInForce]
    """0, g_t_c"""
    IOC: ClassVar[TimeInForce]
    """1, i_o_c"""
    FOK: ClassVar[TimeInForce]
    """2, f_o_k"""
    PostOnly: ClassVar[TimeInForce]
    """3, post_only"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class PositionSide:
    """The side of an exchange position."""

    Closed: ClassVar[PositionSide]
    """0, closed"""
    OneWayLong: ClassVar[PositionSide]
    """1, one_way_long"""
    OneWayShort: ClassVar[PositionSide]
    """2, one_way_short"""
    HedgeLong: ClassVar[PositionSide]
    """3, hedge_long"""
    HedgeShort: ClassVar[PositionSide]
    """4, hedge_short"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class PositionMargin:
    """The margin type of an exchange position."""

    Cross: ClassVar[PositionMargin]
    """0, cross"""
    Isolated: ClassVar[PositionMargin]
    """1, isolated"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Interval:
    """A candle interval. The only hashable enum: the candle history is a dict keyed by it."""

    OneMinute: ClassVar[Interval]
    """0, 1m"""
    ThreeMinute: ClassVar[Interval]
    """1, 3m"""
    FiveMinute: ClassVar[Interval]
    """2, 5m"""
    FifteenMinute: ClassVar[Interval]
    """3, 15m"""
    ThirtyMinute: ClassVar[Interval]
    """4, 30m"""
    OneHour: ClassVar[Interval]
    """5, 1h"""
    TwoHour: ClassVar[Interval]
    """6, 2h"""
    FourHour: ClassVar[Interval]
    """7, 4h"""
    SixHour: ClassVar[Interval]
    """8, 6h"""
    TwelveHour: ClassVar[Interval]
    """9, 12h"""
    OneDay: ClassVar[Interval]
    """10, 1d"""
    ThreeDay: ClassVar[Interval]
    """11, 3d"""
    OneWeek: ClassVar[Interval]
    """12, 1W"""
    OneMonth: ClassVar[Interval]
    """13, 1M"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    def __hash__(self) -> int: ...

@final
class Direction:
    """The trigger direction of a stop: fire when the price rises (Up) or falls (Down) to the trigger."""

    Up: ClassVar[Direction]
    """0, up"""
    Down: ClassVar[Direction]
    """1, down"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class RuntimeMode:
    """How a run trades: a backtest, paper trading on live data, or live on the production or test network."""

    Backtest: ClassVar[RuntimeMode]
    """0, backtest"""
    Paper: ClassVar[RuntimeMode]
    """1, paper"""
    Live: ClassVar[RuntimeMode]
    """2, live"""
    LiveTestnet: ClassVar[RuntimeMode]
    """3, live_testnet"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class OrderSizeUnit:
    """The unit of an order size: base currency, quote currency, or a fraction of the equity."""

    Base: ClassVar[OrderSizeUnit]
    """0, base"""
    Quote: ClassVar[OrderSizeUnit]
    """1, quote"""
    Percentage: ClassVar[OrderSizeUnit]
    """2, percentage"""

    def __int__(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class ExchangeConfig:
    """One exchange-market pair with its environment, as MarketCollector.connect takes them."""

    def __new__(cls, exchange: Exchange, environment: Environment) -> ExchangeConfig: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange-market pair."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def environment(self) -> Environment:
        """The environment of the exchange."""
    @environment.setter
    def environment(self, value: Environment) -> None: ...

@final
class OrderBookSubscriptionParams:
    """Depth, update speed and extra parameters of one exchange's order-book subscription."""

    def __new__(
        cls,
        depth: int,
        speed: int | None = None,
        extra_params: dict[str, str] | None = None,
    ) -> OrderBookSubscriptionParams: ...

    @property
    def depth(self) -> int:
        """The depth of the order book."""
    @depth.setter
    def depth(self, value: int) -> None: ...

    @property
    def speed(self) -> int | None:
        """The speed of the order book updates."""
    @speed.setter
    def speed(self, value: int | None) -> None: ...

    @property
    def extra_params(self) -> dict[str, str] | None:
        """Extra Parameters for the subscription."""
    @extra_params.setter
    def extra_params(self, value: dict[str, str] | None) -> None: ...

@final
class Symbol:
    """A currency pair: base and quote asset, kept exactly as given."""

    def __new__(cls, base: str, quote: str) -> Symbol: ...

    @property
    def base(self) -> str:
        """The base asset, such as BTC."""
    @base.setter
    def base(self, value: str) -> None: ...

    @property
    def quote(self) -> str:
        """The quote asset, such as USDT."""
    @quote.setter
    def quote(self, value: str) -> None: ...

@final
class Candle:
    """One candle of one symbol, exchange and interval. Made only by the engine."""

    @property
    def start_time(self) -> datetime.datetime:
        """The beginning timestamp of the candle."""
    @start_time.setter
    def start_time(self, value: datetime.datetime) -> None: ...

    @property
    def end_time(self) -> datetime.datetime:
        """The ending timestamp of the candle."""
    @end_time.setter
    def end_time(self, value: datetime.datetime) -> None: ...

    @property
    def open(self) -> float:
        """The opening price of the candle."""
    @open.setter
    def open(self, value: float) -> None: ...

    @property
    def high(self) -> float:
        """The highest price of the candle."""
    @high.setter
    def high(self, value: float) -> None: ...

    @property
    def low(self) -> float:
        """The lowest price of the candle."""
    @low.setter
    def low(self, value: float) -> None: ...

    @property
    def close(self) -> float:
        """The closing price of the candle."""
    @close.setter
    def close(self, value: float) -> None: ...

    @property
    def volume(self) -> float:
        """The volume of the base asset."""
    @volume.setter
    def volume(self, value: float) -> None: ...

    @property
    def trade_count(self) -> int | None:
        """The number of trades occurred within the candle."""
    @trade_count.setter
    def trade_count(self, value: int | None) -> None: ...

    @property
    def is_closed(self) -> bool:
        """Indicate whether the candle is closed"""
    @is_closed.setter
    def is_closed(self, value: bool) -> None: ...

    @property
    def symbol(self) -> Symbol:
        """The symbol of the candle."""
    @symbol.setter
    def symbol(self, value: Symbol) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange that the trade occurred on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def interval(self) -> Interval:
        """The interval that the candle closed on."""
    @interval.setter
    def interval(self, value: Interval) -> None: ...

@final
class Trade:
    """One public trade. Made only by the engine."""

    @property
    def id(self) -> str:
        """The unique identifier of the trade."""
    @id.setter
    def id(self, value: str) -> None: ...

    @property
    def price(self) -> float:
        """The price of the trade."""
    @price.setter
    def price(self, value: float) -> None: ...

    @property
    def quantity(self) -> float:
        """The quantity of the trade."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def side(self) -> OrderSide:
        """The order side of the trade."""
    @side.setter
    def side(self, value: OrderSide) -> None: ...

    @property
    def order_type(self) -> OrderType | None:
        """The order type of the trade."""
    @order_type.setter
    def order_type(self, value: OrderType | None) -> None: ...

    @property
    def symbol(self) -> Symbol:
        """The symbol of the trade."""
    @symbol.setter
    def symbol(self, value: Symbol) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange that the trade occurred on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def timestamp(self) -> datetime.datetime:
        """The time of the trade; its JSON text is the nanosecond count since the epoch."""
    @timestamp.setter
    def timestamp(self, value: datetime.datetime) -> None: ...

@final
class OrderResponse:
    """The acknowledgement of an order that was placed or cancelled. Made only by the engine."""

    @property
    def exchange(self) -> Exchange:
        """The exchange that the order was created on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def exchange_order_id(self) -> str:
        """The exchange's order ID."""
    @exchange_order_id.setter
    def exchange_order_id(self, value: str) -> None: ...

    @property
    def client_order_id(self) -> str:
        """The client's order ID."""
    @client_order_id.setter
    def client_order_id(self, value: str) -> None: ...

@final
class OrderUpdate:
    """One state change of an order. Made only by the engine."""

    @property
    def symbol(self) -> Symbol:
        """The trading pair of the order."""
    @symbol.setter
    def symbol(self, value: Symbol) -> None: ...

    @property
    def order_type(self) -> OrderType:
        """The type of the order."""
    @order_type.setter
    def order_type(self, value: OrderType) -> None: ...

    @property
    def side(self) -> OrderSide:
        """The side of the order."""
    @side.setter
    def side(self, value: OrderSide) -> None: ...

    @property
    def time_in_force(self) -> TimeInForce:
        """The time in force for the order."""
    @time_in_force.setter
    def time_in_force(self, value: TimeInForce) -> None: ...

    @property
    def exchange_order_id(self) -> str:
        """The unique identifier of the order."""
    @exchange_order_id.setter
    def exchange_order_id(self, value: str) -> None: ...

    @property
    def order_time(self) -> datetime.datetime:
        """The timestamp when the order was created."""
    @order_time.setter
    def order_time(self, value: datetime.datetime) -> None: ...

    @property
    def updated_time(self) -> datetime.datetime:
        """The timestamp when the order was last updated."""
    @updated_time.setter
    def updated_time(self, value: datetime.datetime) -> None: ...

    @property
    def size(self) -> float:
        """The quantity of the order."""
    @size.setter
    def size(self, value: float) -> None: ...

    @property
    def filled_size(self) -> float:
        """The quantity of the order that has been filled."""
    @filled_size.setter
    def filled_size(self, value: float) -> None: ...

    @property
    def remain_size(self) -> float:
        """The quantity of the order that has not been filled."""
    @remain_size.setter
    def remain_size(self, value: float) -> None: ...

    @property
    def price(self) -> float:
        """The price of the order."""
    @price.setter
    def price(self, value: float) -> None: ...

    @property
    def client_order_id(self) -> str:
        """The tracking id of the order."""
    @client_order_id.setter
    def client_order_id(self, value: str) -> None: ...

    @property
    def status(self) -> OrderStatus:
        """The status of the order."""
    @status.setter
    def status(self, value: OrderStatus) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange that the trade occurred on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def is_reduce_only(self) -> bool:
        """Is reduce only, if this is true then this reduce the position we have made"""
    @is_reduce_only.setter
    def is_reduce_only(self, value: bool) -> None: ...

    @property
    def is_hedge_mode(self) -> bool:
        """Is hedge mode, if this is true then this is a hedging order."""
    @is_hedge_mode.setter
    def is_hedge_mode(self, value: bool) -> None: ...

@final
class Position:
    """The strategy's own position: a long side and a short side. Made only by the engine."""

    @property
    def long(self) -> PositionData:
        """The long side."""
    @long.setter
    def long(self, value: PositionData) -> None: ...

    @property
    def short(self) -> PositionData:
        """The short side."""
    @short.setter
    def short(self, value: PositionData) -> None: ...

@final
class PositionData:
    """One side of a Position: quantity and average entry price. Made only by the engine."""

    @property
    def quantity(self) -> float:
        """The quantity held."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def avg_price(self) -> float:
        """The average entry price."""
    @avg_price.setter
    def avg_price(self, value: float) -> None: ...

@final
class ExchangePosition:
    """An open position as the exchange reports it. Made only by the engine."""

    @property
    def symbol(self) -> Symbol:
        """Symbol of the currency pair."""
    @symbol.setter
    def symbol(self, value: Symbol) -> None: ...

    @property
    def quantity(self) -> float:
        """Quantity."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def value(self) -> float:
        """Value. (quantity * entry_price)"""
    @value.setter
    def value(self, value: float) -> None: ...

    @property
    def entry_price(self) -> float:
        """The price of the asset when entering the position."""
    @entry_price.setter
    def entry_price(self, value: float) -> None: ...

    @property
    def cumulative_realized_pnl(self) -> float | None:
        """Accumulated profit and loss so far."""
    @cumulative_realized_pnl.setter
    def cumulative_realized_pnl(self, value: float | None) -> None: ...

    @property
    def unrealized_pnl(self) -> float:
        """Unrealized profit and loss."""
    @unrealized_pnl.setter
    def unrealized_pnl(self, value: float) -> None: ...

    @property
    def liquidation_price(self) -> float:
        """Liquidation price."""
    @liquidation_price.setter
    def liquidation_price(self, value: float) -> None: ...

    @property
    def position_side(self) -> PositionSide:
        """Position side."""
    @position_side.setter
    def position_side(self, value: PositionSide) -> None: ...

    @property
    def margin(self) -> PositionMargin | None:
        """Margin type."""
    @margin.setter
    def margin(self, value: PositionMargin | None) -> None: ...

    @property
    def initial_margin(self) -> float:
        """Initial margin."""
    @initial_margin.setter
    def initial_margin(self, value: float) -> None: ...

    @property
    def leverage(self) -> float:
        """Leverage."""
    @leverage.setter
    def leverage(self, value: float) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """Exchange interacted with."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def updated_time(self) -> datetime.datetime | None:
        """The time of the position's last update, if the exchange gives one."""
    @updated_time.setter
    def updated_time(self, value: datetime.datetime | None) -> None: ...

@final
class Balance:
    """The wallet balance of one asset. Made only by the engine."""

    @property
    def exchange(self) -> Exchange:
        """Exchange interacted with."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def coin(self) -> str:
        """The asset name"""
    @coin.setter
    def coin(self, value: str) -> None: ...

    @property
    def wallet_balance(self) -> float:
        """wallet balance"""
    @wallet_balance.setter
    def wallet_balance(self, value: float) -> None: ...

    @property
    def available_balance(self) -> float:
        """The available balance that can be withdrawn"""
    @available_balance.setter
    def available_balance(self, value: float) -> None: ...

    @property
    def initial_margin(self) -> float | None:
        """The initial margin"""
    @initial_margin.setter
    def initial_margin(self, value: float | None) -> None: ...

    @property
    def margin_balance(self) -> float | None:
        """The margin balance"""
    @margin_balance.setter
    def margin_balance(self, value: float | None) -> None: ...

    @property
    def maintenance_margin(self) -> float | None:
        """The maintenance margin"""
    @maintenance_margin.setter
    def maintenance_margin(self, value: float | None) -> None: ...

@final
class Order:
    """An open order as the exchange lists it. Made only by the engine."""

    @property
    def exchange_order_id(self) -> str:
        """Order id returned from the exchange."""
    @exchange_order_id.setter
    def exchange_order_id(self, value: str) -> None: ...

    @property
    def client_order_id(self) -> str:
        """Order id specified by the client."""
    @client_order_id.setter
    def client_order_id(self, value: str) -> None: ...

    @property
    def symbol(self) -> str | None:
        """Symbol of the currency pair."""
    @symbol.setter
    def symbol(self, value: str | None) -> None: ...

    @property
    def time_in_force(self) -> TimeInForce | None:
        """Time in force of the order.

        See: https://www.investopedia.com/terms/t/timeinforce.asp
        """
    @time_in_force.setter
    def time_in_force(self, value: TimeInForce | None) -> None: ...

    @property
    def side(self) -> OrderSide | None:
        """Side of the order."""
    @side.setter
    def side(self, value: OrderSide | None) -> None: ...

    @property
    def order_type(self) -> OrderType | None:
        """Type of the order."""
    @order_type.setter
    def order_type(self, value: OrderType | None) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """Exchange interacted with."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def price(self) -> float:
        """Price level of the order placed"""
    @price.setter
    def price(self, value: float) -> None: ...

    @property
    def quantity(self) -> float:
        """Quantity of the order placed"""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def is_reduce_only(self) -> bool | None:
        """Check if the order is reduce position order or not"""
    @is_reduce_only.setter
    def is_reduce_only(self, value: bool | None) -> None: ...

@final
class Level:
    """One price level of an order book. Made only by the engine."""

    @property
    def price(self) -> float:
        """The price of the level."""
    @price.setter
    def price(self, value: float) -> None: ...

    @property
    def quantity(self) -> float:
        """The quantity at the level."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

@final
class LocalOrderBookUpdate:
    """The aggregated local order book of one exchange, cut to a depth. Made only by the engine."""

    @property
    def best_bid(self) -> float:
        """The best bid price."""
    @best_bid.setter
    def best_bid(self, value: float) -> None: ...

    @property
    def bids(self) -> list[Level]:
        """The bids in the local order book up to N depth."""
    @bids.setter
    def bids(self, value: Sequence[Level]) -> None: ...

    @property
    def best_ask(self) -> float:
        """The best ask price."""
    @best_ask.setter
    def best_ask(self, value: float) -> None: ...

    @property
    def asks(self) -> list[Level]:
        """The asks in the local order book up to N depth."""
    @asks.setter
    def asks(self, value: Sequence[Level]) -> None: ...

    @property
    def spread(self) -> float:
        """The difference between the best bid and ask price."""
    @spread.setter
    def spread(self, value: float) -> None: ...

    @property
    def depth(self) -> int:
        """The depth level of the current local order book update.
        This is the number of bids and asks that are included in the update.
        """
    @depth.setter
    def depth(self, value: int) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange that the orders occurred on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

@final
class OrderSize:
    """The run's order size: a value in the given unit."""

    def __new__(cls, unit: OrderSizeUnit, value: float) -> OrderSize: ...

    @property
    def unit(self) -> OrderSizeUnit:
        """The unit of `value`."""
    @unit.setter
    def unit(self, value: OrderSizeUnit) -> None: ...

    @property
    def value(self) -> float:
        """The size in `unit`; a percentage is a fraction of the equity."""
    @value.setter
    def value(self, value: float) -> None: ...

@final
class DatahubConfig:
    """Where a run's history comes from: CSV files when a path is given, else the exchange history source.
    ``repr()`` is Python's default object text, not JSON."""

    def __new__(
        cls,
        url: str | None = None,
        kline_path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
        trade_path: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
    ) -> DatahubConfig: ...

    @property
    def url(self) -> str | None:
        """Kept in the record; the engine does not use it."""
    @url.setter
    def url(self, value: str | None) -> None: ...

    @property
    def kline_path(self) -> str | None:
        """Path of the candle CSV file."""
    @kline_path.setter
    def kline_path(self, value: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None) -> None: ...

    @property
    def trade_path(self) -> str | None:
        """Path of the trade CSV file."""
    @trade_path.setter
    def trade_path(self, value: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None) -> None: ...

@final
class RuntimeConfig:
    """Describes a run; handed to Runtime.connect, which checks it against its mode.

    The float arguments take only `float` objects; properties also accept an `int`.
    `candle_length` takes an int from 0 to 65535; another raises ``ValueError``
    naming it."""

    def __new__(
        cls,
        mode: RuntimeMode,
        datahub_config: DatahubConfig,
        symbol: Symbol,
        exchange: Exchange,
        intervals: Sequence[Interval],
        comission: float,
        leverage: float,
        initial_capital: float,
        order_size: OrderSize,
        start_time: datetime.datetime | None = None,
        end_time: datetime.datetime | None = None,
        slippage: float | None = None,
        candle_length: int | None = None,
        secret_id: str | None = None,
        access_token: str | None = None,
    ) -> RuntimeConfig: ...

    @property
    def mode(self) -> RuntimeMode:
        """How the run trades. Not part of the text form."""
    @mode.setter
    def mode(self, value: RuntimeMode) -> None: ...

    @property
    def datahub_config(self) -> DatahubConfig:
        """Where the run's history comes from; pass DatahubConfig() for exchange history."""
    @datahub_config.setter
    def datahub_config(self, value: DatahubConfig) -> None: ...

    @property
    def symbol(self) -> Symbol:
        """The symbol the run trades."""
    @symbol.setter
    def symbol(self, value: Symbol) -> None: ...

    @property
    def exchange(self) -> Exchange:
        """The exchange-market pair the run trades on."""
    @exchange.setter
    def exchange(self, value: Exchange) -> None: ...

    @property
    def intervals(self) -> list[Interval]:
        """The candle intervals of the run: one or two."""
    @intervals.setter
    def intervals(self, value: Sequence[Interval]) -> None: ...

    @property
    def comission(self) -> float:
        """The fee rate."""
    @comission.setter
    def comission(self, value: float) -> None: ...

    @property
    def leverage(self) -> float:
        """The leverage."""
    @leverage.setter
    def leverage(self, value: float) -> None: ...

    @property
    def initial_capital(self) -> float:
        """The capital the run starts with."""
    @initial_capital.setter
    def initial_capital(self, value: float) -> None: ...

    @property
    def order_size(self) -> OrderSize:
        """The run's order size."""
    @order_size.setter
    def order_size(self, value: OrderSize) -> None: ...

    @property
    def start_time(self) -> datetime.datetime | None:
        """start_time is required when `mode` is [`RuntimeMode.Backtest`]"""
    @start_time.setter
    def start_time(self, value: datetime.datetime | None) -> None: ...

    @property
    def end_time(self) -> datetime.datetime | None:
        """end_time is required when `mode` is [`RuntimeMode.Backtest`]"""
    @end_time.setter
    def end_time(self, value: datetime.datetime | None) -> None: ...

    @property
    def slippage(self) -> float | None:
        """slippage is required when `mode` is [`RuntimeMode.Backtest`]"""
    @slippage.setter
    def slippage(self, value: float | None) -> None: ...

    @property
    def candle_length(self) -> int | None:
        """candle_length is required when `mode` is [`RuntimeMode.Live`]"""
    @candle_length.setter
    def candle_length(self, value: int | None) -> None: ...

    @property
    def secret_id(self) -> str | None:
        """secret_id is required when `mode` is [`RuntimeMode.Live`]"""
    @secret_id.setter
    def secret_id(self, value: str | None) -> None: ...

    @property
    def access_token(self) -> str | None:
        """access_token is required when `mode` is [`RuntimeMode.Live`]"""
    @access_token.setter
    def access_token(self, value: str | None) -> None: ...

@final
class StopParams:
    """The trigger of a stop order: price and direction. ``repr()`` is
    Python's default object text, not JSON."""

    def __new__(cls, trigger_price: float, trigger_direction: Direction) -> StopParams: ...

    @property
    def trigger_price(self) -> float:
        """The price that triggers the order."""
    @trigger_price.setter
    def trigger_price(self, value: float) -> None: ...

    @property
    def trigger_direction(self) -> Direction:
        """Whether the price must rise (Up) or fall (Down) to the trigger."""
    @trigger_direction.setter
    def trigger_direction(self, value: Direction) -> None: ...

@final
class OrderParams:
    """One order request of a strategy, for StrategyTrader.entry and StrategyTrader.order."""

    def __new__(
        cls,
        id: str,
        side: OrderSide,
        quantity: float,
        limit: float | None = None,
        stop: StopParams | None = None,
        hedge: bool | None = None,
        reduce: bool | None = None,
        market_price: float | None = None,
    ) -> OrderParams: ...

    @property
    def id(self) -> str:
        """The strategy's id of the order; an empty id is refused with ``ValueError``."""
    @id.setter
    def id(self, value: str) -> None: ...

    @property
    def side(self) -> OrderSide:
        """The side of the order."""
    @side.setter
    def side(self, value: OrderSide) -> None: ...

    @property
    def quantity(self) -> float:
        """The quantity in the base asset."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def limit(self) -> float | None:
        """The limit price; None for a market order."""
    @limit.setter
    def limit(self, value: float | None) -> None: ...

    @property
    def stop(self) -> StopParams | None:
        """The trigger of a stop order; None for other orders."""
    @stop.setter
    def stop(self, value: StopParams | None) -> None: ...

    @property
    def hedge(self) -> bool:
        """Whether the order is a hedging order."""
    @hedge.setter
    def hedge(self, value: bool) -> None: ...

    @property
    def reduce(self) -> bool:
        """Whether the order only reduces the position."""
    @reduce.setter
    def reduce(self, value: bool) -> None: ...

    @property
    def market_price(self) -> float | None:
        """This is only useful for backtest / paper trade where it allows the users
        to override the current market price.

        NOTE: Use with care because if this price is an obsurd value then it can
              affect the performance to be very drifted from the actual expectation.
        """
    @market_price.setter
    def market_price(self, value: float | None) -> None: ...

@final
class OpenedTrade:
    """A trade that an order opened."""

    def __new__(
        cls,
        quantity: float,
        side: OrderSide,
        entry_price: float,
        entry_time: datetime.datetime,
        id: str,
    ) -> OpenedTrade: ...

    @property
    def quantity(self) -> float:
        """The quantity of the trade."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def side(self) -> OrderSide:
        """The side of the order that opened the trade."""
    @side.setter
    def side(self, value: OrderSide) -> None: ...

    @property
    def entry_price(self) -> float:
        """The entry price."""
    @entry_price.setter
    def entry_price(self, value: float) -> None: ...

    @property
    def entry_time(self) -> datetime.datetime:
        """The entry time."""
    @entry_time.setter
    def entry_time(self, value: datetime.datetime) -> None: ...

    @property
    def id(self) -> str:
        """The strategy's id of the order; an empty id is refused with ``ValueError``."""
    @id.setter
    def id(self, value: str) -> None: ...

@final
class ClosedTrade:
    """A trade that was closed, with its entry and exit."""

    def __new__(
        cls,
        quantity: float,
        entry_price: float,
        entry_time: datetime.datetime,
        exit_price: float,
        exit_time: datetime.datetime,
        id: str,
        side: OrderSide,
    ) -> ClosedTrade: ...

    @property
    def quantity(self) -> float:
        """The quantity of the trade."""
    @quantity.setter
    def quantity(self, value: float) -> None: ...

    @property
    def entry_price(self) -> float:
        """The entry price."""
    @entry_price.setter
    def entry_price(self, value: float) -> None: ...

    @property
    def entry_time(self) -> datetime.datetime:
        """The entry time."""
    @entry_time.setter
    def entry_time(self, value: datetime.datetime) -> None: ...

    @property
    def exit_price(self) -> float:
        """The exit price."""
    @exit_price.setter
    def exit_price(self, value: float) -> None: ...

    @property
    def exit_time(self) -> datetime.datetime:
        """The exit time."""
    @exit_time.setter
    def exit_time(self, value: datetime.datetime) -> None: ...

    @property
    def id(self) -> str:
        """The strategy's id of the order; an empty id is refused with ``ValueError``."""
    @id.setter
    def id(self, value: str) -> None: ...

    @property
    def side(self) -> OrderSide:
        """The side of the closing order: Sell closes a long trade, Buy a short one."""
    @side.setter
    def side(self, value: OrderSide) -> None: ...

@final
class MaxDrawdown:
    """The largest drawdown of a run. Made only by the engine."""

    @property
    def value(self) -> float:
        """The drawdown in the quote asset."""
    @value.setter
    def value(self, value: float) -> None: ...

    @property
    def percentage(self) -> float:
        """The drawdown as a fraction of the capital."""
    @percentage.setter
    def percentage(self, value: float) -> None: ...

@final
class SharpeRatioData:
    """The Sharpe ratio of one period. Made only by the engine."""

    @property
    def start_time(self) -> datetime.datetime:
        """The start of the period."""
    @start_time.setter
    def start_time(self, value: datetime.datetime) -> None: ...

    @property
    def end_time(self) -> datetime.datetime:
        """The end of the period."""
    @end_time.setter
    def end_time(self, value: datetime.datetime) -> None: ...

    @property
    def sharpe_ratio(self) -> float:
        """The Sharpe ratio of the period."""
    @sharpe_ratio.setter
    def sharpe_ratio(self, value: float) -> None: ...

@final
class SharpeRatio:
    """Sharpe ratios per month, per year and overall. Made only by the engine."""

    @property
    def monthly(self) -> list[SharpeRatioData]:
        """The Sharpe ratio of each month."""
    @monthly.setter
    def monthly(self, value: Sequence[SharpeRatioData]) -> None: ...

    @property
    def yearly(self) -> list[SharpeRatioData]:
        """The Sharpe ratio of each year."""
    @yearly.setter
    def yearly(self, value: Sequence[SharpeRatioData]) -> None: ...

    @property
    def total(self) -> float:
        """The Sharpe ratio of the whole run."""
    @total.setter
    def total(self, value: float) -> None: ...

@final
class MonteCarloData:
    """The median and the 95th percentile of a Monte Carlo figure. Made only by the engine."""

    @property
    def median(self) -> float:
        """The median."""
    @median.setter
    def median(self, value: float) -> None: ...

    @property
    def p95(self) -> float:
        """The 95th percentile."""
    @p95.setter
    def p95(self, value: float) -> None: ...

@final
class MonteCarlo:
    """The Monte Carlo figures of drawdown and profit. Made only by the engine."""

    @property
    def drawdown(self) -> MonteCarloData:
        """The drawdown figures."""
    @drawdown.setter
    def drawdown(self, value: MonteCarloData) -> None: ...

    @property
    def profit(self) -> MonteCarloData:
        """The profit figures."""
    @profit.setter
    def profit(self, value: MonteCarloData) -> None: ...

@final
class FloatWithTime:
    """A number with the time it belongs to. Made only by the engine."""

    @property
    def value(self) -> float:
        """The number; its JSON text is a string."""
    @value.setter
    def value(self, value: float) -> None: ...

    @property
    def timestamp(self) -> datetime.datetime:
        """The time; its JSON text is the nanosecond count since the epoch."""
    @timestamp.setter
    def timestamp(self, value: datetime.datetime) -> None: ...

@final
class Performance:
    """The performance report of a run. Made only by the engine."""

    @property
    def final_balance(self) -> float:
        """The balance at the end."""
    @final_balance.setter
    def final_balance(self, value: float) -> None: ...

    @property
    def total_trades(self) -> int:
        """The number of closed trades."""
    @total_trades.setter
    def total_trades(self, value: int) -> None: ...

    @property
    def total_losing_trades(self) -> int:
        """The number of losing trades."""
    @total_losing_trades.setter
    def total_losing_trades(self, value: int) -> None: ...

    @property
    def total_winning_trades(self) -> int:
        """The number of winning trades."""
    @total_winning_trades.setter
    def total_winning_trades(self, value: int) -> None: ...

    @property
    def best_trade_pnl(self) -> float:
        """The profit of the best trade."""
    @best_trade_pnl.setter
    def best_trade_pnl(self, value: float) -> None: ...

    @property
    def worst_trade_pnl(self) -> float:
        """The profit of the worst trade."""
    @worst_trade_pnl.setter
    def worst_trade_pnl(self, value: float) -> None: ...

    @property
    def highest_winning_streak(self) -> int:
        """The longest run of winning trades."""
    @highest_winning_streak.setter
    def highest_winning_streak(self, value: int) -> None: ...

    @property
    def highest_losing_streak(self) -> int:
        """The longest run of losing trades."""
    @highest_losing_streak.setter
    def highest_losing_streak(self, value: int) -> None: ...

    @property
    def win_rate(self) -> float:
        """The share of winning trades."""
    @win_rate.setter
    def win_rate(self, value: float) -> None: ...

    @property
    def net_profit(self) -> float:
        """The profit less the loss."""
    @net_profit.setter
    def net_profit(self, value: float) -> None: ...

    @property
    def profit_factor(self) -> float:
        """The total profit divided by the total loss."""
    @profit_factor.setter
    def profit_factor(self, value: float) -> None: ...

    @property
    def total_profit(self) -> float:
        """The sum of the winning trades' profits."""
    @total_profit.setter
    def total_profit(self, value: float) -> None: ...

    @property
    def total_loss(self) -> float:
        """The sum of the losing trades' losses."""
    @total_loss.setter
    def total_loss(self, value: float) -> None: ...

    @property
    def average_profit(self) -> float:
        """The average profit of a winning trade."""
    @average_profit.setter
    def average_profit(self, value: float) -> None: ...

    @property
    def average_loss(self) -> float:
        """The average loss of a losing trade."""
    @average_loss.setter
    def average_loss(self, value: float) -> None: ...

    @property
    def max_drawdown(self) -> MaxDrawdown:
        """The largest drawdown."""
    @max_drawdown.setter
    def max_drawdown(self, value: MaxDrawdown) -> None: ...

    @property
    def average_trade_duration(self) -> datetime.timedelta:
        """The average time a trade stays open; its JSON text is whole seconds."""
    @average_trade_duration.setter
    def average_trade_duration(self, value: datetime.timedelta) -> None: ...

    @property
    def sharpe_ratio(self) -> SharpeRatio:
        """The Sharpe ratios."""
    @sharpe_ratio.setter
    def sharpe_ratio(self, value: SharpeRatio) -> None: ...

    @property
    def monte_carlo(self) -> MonteCarlo:
        """The Monte Carlo figures."""
    @monte_carlo.setter
    def monte_carlo(self, value: MonteCarlo) -> None: ...

    @property
    def roi(self) -> float:
        """The return on investment."""
    @roi.setter
    def roi(self, value: float) -> None: ...

    @property
    def largest_roi(self) -> float:
        """The largest return on investment of a trade."""
    @largest_roi.setter
    def largest_roi(self, value: float) -> None: ...

    @property
    def smallest_roi(self) -> float:
        """The smallest return on investment of a trade."""
    @smallest_roi.setter
    def smallest_roi(self, value: float) -> None: ...

    @property
    def opened_trades(self) -> list[OpenedTrade]:
        """The trades opened."""
    @opened_trades.setter
    def opened_trades(self, value: Sequence[OpenedTrade]) -> None: ...

    @property
    def closed_trades(self) -> list[ClosedTrade]:
        """The trades closed."""
    @closed_trades.setter
    def closed_trades(self, value: Sequence[ClosedTrade]) -> None: ...

    @property
    def equities(self) -> list[FloatWithTime]:
        """The equity over time. Read it once into a variable: each read copies the list."""
    @equities.setter
    def equities(self, value: Sequence[FloatWithTime]) -> None: ...

    @property
    def drawdowns(self) -> list[FloatWithTime]:
        """The drawdown over time. Read it once into a variable: each read copies the list."""
    @drawdowns.setter
    def drawdowns(self, value: Sequence[FloatWithTime]) -> None: ...

@final
class CopyTradeUpdate:
    """One event about a copy-trade follower: a trade it opened or closed, or a market update of its trader. Made only by the engine."""

    @property
    def user_id(self) -> str:
        """The follower's user id."""
    @user_id.setter
    def user_id(self, value: str) -> None: ...

    @property
    def copy_trade_id(self) -> str:
        """The follower's copy-trade id."""
    @copy_trade_id.setter
    def copy_trade_id(self, value: str) -> None: ...

    @property
    def opened_trade_update(self) -> OpenedTrade | None:
        """The trade the follower opened, for an opened-trade event."""
    @opened_trade_update.setter
    def opened_trade_update(self, value: OpenedTrade | None) -> None: ...

    @property
    def closed_trade_update(self) -> ClosedTrade | None:
        """The trade the follower closed, for a closed-trade event."""
    @closed_trade_update.setter
    def closed_trade_update(self, value: ClosedTrade | None) -> None: ...

    @property
    def market_update(self) -> tuple[FloatWithTime, FloatWithTime] | None:
        """The two values of a market update of the follower's trader; a tuple of exactly two."""
    @market_update.setter
    def market_update(self, value: tuple[FloatWithTime, FloatWithTime] | None) -> None: ...
