"""Trading by hand on one exchange account, outside any strategy run.

``Trader.connect`` looks the account's API key up in the management service
(``MANAGEMENT_API_URL``, a stored secret of the user) and builds the engine's
live trader on it::

    trader = await Trader.connect("my-secret", token, Exchange.BybitLinear, Environment.Testnet)
    response = await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit,
                                        TimeInForce.GTC, 0.001, 25000.0, False, False, False)
    trader.subscribe_order_update()
    update = await trader.listen_order_update()

Orders go to the exchange as given, with one exception: the quantity is cut
down (never up) to a whole number of the market's quantity steps before it is
sent, in the venue's own unit. 0.0015 BTC on Bybit's step of 0.001 goes as
0.001, 0.00123456 BTC on a Binance spot step of 0.00001 as 0.00123, and
0.015 BTC on OKX's BTC-USDT-SWAP (contracts of 0.01 BTC) as 1.5 contracts. A
quantity below one step or below the market's minimum is refused. Nothing else
is rounded or sized. An order placed without a client order id is given one of
the engine's own form, so that a placement whose answer is lost can be asked
about; the returned order carries it. A failed order or query raises
``Exception`` with the exchange client's text.
"""

from collections.abc import Awaitable, Sequence
from typing import final

from .models import (
    Balance,
    Environment,
    Exchange,
    ExchangePosition,
    Order,
    OrderResponse,
    OrderSide,
    OrderType,
    OrderUpdate,
    Symbol,
    TimeInForce,
)

__all__ = ["Trader"]

@final
class Trader:
    """One exchange account; made only by ``connect``."""

    def __new__(cls) -> Trader:
        """Always raises ``Exception``: call the 'connect' static method instead."""

    @staticmethod
    def connect(
        secret_id: str,
        access_token: str,
        exchange: Exchange,
        environment: Environment,
        api_url: str | None = None,
        symbol: Symbol | None = None,
    ) -> Awaitable[Trader]:
        """Fetches the stored secret ``secret_id`` for ``exchange`` and
        ``environment`` with the user's ``access_token`` and builds the trader.

        The management service is reached at ``api_url`` when given, else at
        ``MANAGEMENT_API_URL``, which must be set in both cases; plain
        ``http://`` only to a loopback address (or with
        ``MANAGEMENT_API_ALLOW_PLAINTEXT`` set). ``symbol`` (default BTC/USDT)
        is the pair whose trading rules the trader reads; it must be listed on
        the exchange. Failures raise ``Exception("Failed creating a Trader:
        ...")``; neither the token nor the secret appears in any text."""

    def place_order(
        self,
        symbol: Symbol,
        side: OrderSide,
        order_type: OrderType,
        time_in_force: TimeInForce,
        quantity: float,
        price: float,
        reduce_only: bool,
        post_only: bool,
        hedge_mode: bool,
        client_order_id: str | None = None,
        extra_params: dict[str, str] | None = None,
    ) -> Awaitable[OrderResponse]:
        """Sends one order, its quantity cut down to the market's step (a
        market order carries ``price`` too). The three flags take only
        ``True`` or ``False``; an empty ``client_order_id`` raises
        ``ValueError`` at the call. A ``price`` that is not finite (NaN,
        infinite) is refused before anything is sent: the future fails with
        ``Exception`` naming ``price``."""

    def cancel_order(
        self,
        symbol: Symbol | None = None,
        exchange_order_id: str | None = None,
        client_order_id: str | None = None,
        extra_params: dict[str, str] | None = None,
    ) -> Awaitable[OrderResponse]:
        """Cancels by ``exchange_order_id`` when given, else by
        ``client_order_id``; with neither it raises ``Exception`` at the call,
        and an empty id raises ``ValueError`` naming it."""

    def cancel_all_orders(self, symbol: Symbol, extra_params: dict[str, str] | None = None) -> Awaitable[None]:
        """Cancels every open order of ``symbol``."""

    def get_open_orders(
        self, symbol: Symbol | None = None, extra_params: dict[str, str] | None = None
    ) -> Awaitable[list[Order]]:
        """The account's open orders, in the exchange's order."""

    def get_open_positions(
        self, symbol: Symbol | None = None, extra_params: dict[str, str] | None = None
    ) -> Awaitable[list[ExchangePosition]]:
        """The account's open positions, in the exchange's order."""

    def get_wallet_balance(
        self, coins: Sequence[str] | None = None, extra_params: dict[str, str] | None = None
    ) -> Awaitable[list[Balance]]:
        """The account's balances; ``coins`` is a list of coin names (a single
        str is refused)."""

    def subscribe_order_update(self) -> None:
        """Opens the account's private order stream and starts keeping its
        updates for ``listen_order_update``. Blocks until the stream is open
        (without the interpreter lock); a failure raises
        ``Exception("Failed to subscribe to order update: ...")``. A second
        call starts a new subscription; listens already waiting keep the old
        one."""

    def listen_order_update(self) -> Awaitable[OrderUpdate]:
        """The next order update of the subscription: updates that arrived
        since it (or since the last listen) are kept, and concurrent listens
        each get their own update, oldest waiter first. Raises at the call
        before ``subscribe_order_update``; fails with "Failed to receive order
        update: channel lagged by N" when more than 65,535 updates waited."""

    def subscribe_position_update(self) -> None:
        """As ``subscribe_order_update``, for the account's position stream."""

    def listen_position_update(self) -> Awaitable[list[ExchangePosition]]:
        """The next list of positions the stream pushed, oldest first."""

    def subscribe_wallet_update(self) -> None:
        """As ``subscribe_order_update``, for the account's wallet stream."""

    def listen_wallet_update(self) -> Awaitable[list[Balance]]:
        """The next list of balances the stream pushed, oldest first."""
