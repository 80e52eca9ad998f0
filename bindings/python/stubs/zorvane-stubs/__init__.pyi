"""The main module of the zorvane trading engine, exported to Python."""

from . import models as models

__version__: str
