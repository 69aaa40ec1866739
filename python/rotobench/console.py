"""The interactive console: a Python shell with a connected `bench`, tab completion and a live
status line at the top of the terminal.

    python3 -m rotobench --port /dev/ttyUSB0
    >>> bench.download()
    >>> bench.run(1500)
    >>> bench.stop(until_rest=True)

Leaving the console (Ctrl+D, exit()) stops the motor and waits until it is at rest.
"""

import argparse
import code
import os
import shutil
import sys
import threading

from . import errors
from .bench import Bench

BANNER = """Rotobench console: `bench` is connected{port}. Tab completes, help(bench) lists the commands.
The top line shows the board's status. Ctrl+D or exit() stops the motor and ends."""


class StatusLine:
    """The first line of the terminal, kept apart from the scrolling shell below it."""

    def __init__(self, bench, stream, interval=0.5):
        self._bench = bench
        self._stream = stream
        self._interval = interval
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="rotobench-status", daemon=True)

    def start(self):
        rows = shutil.get_terminal_size().lines
        # Lines 2 to the last scroll; line 1 stays for the status.
        self._stream.write("\x1b[2J\x1b[2;%dr\x1b[2;1H" % rows)
        self._stream.flush()
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=2)
        self._stream.write("\x1b7\x1b[1;1H\x1b[2K\x1b8\x1b[r")
        self._stream.flush()

    def _run(self):
        while not self._stop.wait(self._interval):
            width = shutil.get_terminal_size().columns
            text = self._bench.status_line()[:max(1, width - 1)]
            # Save the cursor, write line 1 in reverse video, come back to where the typing is.
            self._stream.write("\x1b7\x1b[1;1H\x1b[2K\x1b[7m%s\x1b[0m\x1b8" % text)
            self._stream.flush()


def complete_in(namespace):
    """Tab completion of names and attributes in namespace, where readline is at hand."""
    try:
        import readline
        import rlcompleter
    except ImportError:
        return False
    readline.set_completer(rlcompleter.Completer(namespace).complete)
    readline.parse_and_bind("tab: complete")
    return True


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m rotobench", description="Rotobench console")
    parser.add_argument("--port", help="the serial port (default: the one in Rotobench.ini)")
    parser.add_argument("--rotobench", help="the rotobench program (default: $ROTOBENCH_PROGRAM or rotobench)")
    parser.add_argument("--no-connect", action="store_true", help="start without connecting")
    parser.add_argument("--record", metavar="FILE", help="record the telemetry to the CSV file FILE")
    parser.add_argument("--no-status", action="store_true", help="no live status line")
    options = parser.parse_args(argv)

    bench = Bench(port=options.port, program=options.rotobench, connect=not options.no_connect,
                  record=options.record)
    try:
        bench.__enter__()
    except errors.RotobenchError as error:
        print("rotobench: %s" % error, file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        print("rotobench: the program was not found: %s" % error, file=sys.stderr)
        return 1
    import rotobench
    namespace = {"bench": bench, "rotobench": rotobench, "__name__": "__console__"}
    complete_in(namespace)
    status = None
    if not options.no_status and sys.stdout.isatty() and os.environ.get("TERM", "dumb") != "dumb":
        status = StatusLine(bench, sys.stdout)
        status.start()
    shown_port = " to %s" % bench.connection.get("port") if bench.connected else " (not connected)"
    failure = 0
    try:
        code.interact(banner=BANNER.format(port=shown_port), local=namespace, exitmsg="")
    except SystemExit:
        pass  # exit() in the console ends it like Ctrl+D
    finally:
        if status:
            status.stop()
        print("Stopping the motor and ending rotobench ...", file=sys.stderr)
        try:
            bench.__exit__(None, None, None)
        except errors.RotobenchError as error:
            print("rotobench: %s" % error, file=sys.stderr)
            failure = 1
    return failure
