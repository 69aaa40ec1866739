"""The examples of docs/examples run against rotobench and the simulated board."""

import os
import subprocess
import sys
import unittest

from tests.boards import PROGRAM, BenchTestCase

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "examples")


def plotting_python():
    """A Python that has matplotlib: this one, else the distribution's, where it comes from."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import matplotlib"],
                                                     capture_output=True).returncode == 0:
            return python
    return None


PLOTTING_PYTHON = plotting_python()


class ExamplesTest(BenchTestCase):

    def run_example(self, name, *args, timeout=600, python=sys.executable):
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        return subprocess.run([python, os.path.join(EXAMPLES, name), "--rotobench", PROGRAM] + list(args),
                              cwd=self.folder, env=environment, capture_output=True, text=True, timeout=timeout)

    def test_sweep_stops_cleanly_on_a_fault_and_says_so(self):
        board = self.start_board("--fault-at", "3:0x02")
        run = self.run_example("sweep.py")
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("fault 0x02", run.stderr)
        self.assertNotIn("Traceback", run.stderr)
        self.assertEqual(board.names()[-1], "stop")

    def test_backup_restores_the_same_block(self):
        board = self.start_board()
        run = self.run_example("backup.py", "--file", os.path.join(self.folder, "kept.rbs"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        blocks = [data for name, data in board.requests() if name == "download"]
        self.assertEqual(len(blocks), 3)
        self.assertNotEqual(blocks[0], blocks[1])
        self.assertEqual(blocks[0], blocks[2])

    @unittest.skipUnless(PLOTTING_PYTHON, "matplotlib is not installed (python3-matplotlib)")
    def test_liveplot_writes_a_png_without_a_display(self):
        board = self.start_board()
        png = os.path.join(self.folder, "plot.png")
        run = self.run_example("liveplot.py", "--seconds", "3", "--rpm", "1200", "--png", png,
                               python=PLOTTING_PYTHON)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(png, "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(board.names()[-1], "stop")


class ConsoleTest(BenchTestCase):

    def test_the_console_gives_a_connected_bench_and_stops_on_leaving(self):
        board = self.start_board()
        package = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        environment = dict(os.environ, ROTOBENCH_PROGRAM=PROGRAM, PYTHONPATH=package)
        script = "bench.download()\nbench.run(800)\nprint('connected:', bench.status()['connected'])\n"
        run = subprocess.run([sys.executable, "-m", "rotobench", "--port", board.device], input=script,
                             cwd=self.folder, env=environment, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("connected: True", run.stdout)
        self.assertEqual(board.names()[-1], "stop")
