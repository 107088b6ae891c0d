"""Morvane .DAT archives: the name hash, name lists, reading, unpacking and repacking archives.

The work is done by the same code that the mvdat program runs (the extension mvdat._mvdat);
its signatures and types are in _mvdat.pyi.
"""

from mvdat._mvdat import *  # noqa: F401,F403
from mvdat._mvdat import __version__ as __version__
