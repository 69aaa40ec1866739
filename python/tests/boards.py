"""The simulated board for the package's tests: `rotobench-board` on a pseudo-terminal of its
own, a folder with a Rotobench.ini that names it, and its request log read back."""

import itertools
import os
import subprocess
import tempfile
import time
import unittest

import rotobench

BOARD = os.environ.get("ROTOBENCH_BOARD", "rotobench-board")
PROGRAM = os.environ.get("ROTOBENCH_PROGRAM", "rotobench")
_NUMBERS = itertools.count(1)


class Board:
    """One board program, ended when the test ends."""

    def __init__(self, folder, options=()):
        self.folder = folder
        self.log_path = os.path.join(folder, "board.log")
        # A short name of this test's own: a terminal's own name passes to the next one opened,
        # and a reconnect by it could reach another test's board.
        link = "/tmp/rbp%d-%d" % (os.getpid(), next(_NUMBERS) % 100)
        args = [BOARD, "--link", link, "--state", os.path.join(folder, "board.state"), "--log", self.log_path,
                "--seed", "7"] + list(options)
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            raise RuntimeError("rotobench-board printed no device")
        with open(os.path.join(folder, "Rotobench.ini"), "w") as settings:
            settings.write("[System]\nCom Port=%s\nAuto Connect=0\n" % self.device)

    def requests(self, status=False):
        """The board's request log as (name, data) in order; status polls left out unless asked."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as log:
            rows = [line.split() for line in log if line.strip()]
        return [(row[1], " ".join(row[2:])) for row in rows if status or row[1] != "status"]

    def names(self):
        return [name for name, _ in self.requests()]

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self.process.stdout.close()


class BenchTestCase(unittest.TestCase):
    """A folder per test with its board; `bench()` makes a Bench on it."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="rotobench-py-")
        self.folder = self._folder.name
        self.addCleanup(self._folder.cleanup)
        self.errors = open(os.path.join(self.folder, "rotobench.stderr"), "w")
        self.addCleanup(self.errors.close)

    def start_board(self, *options):
        board = Board(self.folder, options)
        self.addCleanup(board.end)
        return board

    def bench(self, **options):
        options.setdefault("program", PROGRAM)
        options.setdefault("cwd", self.folder)
        options.setdefault("stderr", self.errors)
        # Wide margins: the tests run on a loaded machine.
        options.setdefault("stop_timeout", 30.0)
        options.setdefault("reply_timeout", 120.0)
        return rotobench.Bench(**options)

    def program_errors(self):
        self.errors.flush()
        with open(self.errors.name) as text:
            return text.read()

    def reach_speed(self, bench, rpm, timeout=60.0):
        """Reads telemetry until the speed is at least rpm; the sample that showed it."""
        deadline = time.monotonic() + timeout
        with bench.telemetry(timeout=timeout) as stream:
            for sample in stream:
                if sample.speed_rpm >= rpm:
                    return sample
                if time.monotonic() > deadline:
                    self.fail("the speed did not reach %d RPM within %g s" % (rpm, timeout))
