"""`python3 -m rotobench --port PORT`: the interactive console."""

import sys

from .console import main

sys.exit(main())
