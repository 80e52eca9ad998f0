"""The main module of the zorvane trading engine, exported to Python."""

from . import models as models
from . import runtime as runtime
from . import datahub as datahub
from . import market_collector as market_collector
from . import trader as trader

__version__: str
