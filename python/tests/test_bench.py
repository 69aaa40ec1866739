"""The package against rotobench and the simulated board: the stops it promises, the exceptions
it raises, the watchdog and the setup's round trips. The order of the board's requests is judged,
never their times."""

import csv
import os
import time

import rotobench
from tests.boards import BenchTestCase


class LeavingTheBlockTest(BenchTestCase):

    def test_an_exception_in_the_block_stops_the_motor_and_the_log_ends_with_a_stop(self):
        board = self.start_board()
        with self.assertRaises(RuntimeError):
            with self.bench() as bench:
                bench.download()
                bench.run(1500)
                self.reach_speed(bench, 500)
                raise RuntimeError("the script failed")
        names = board.names()
        self.assertIn("set-speed", names)
        self.assertEqual(names[-1], "stop", names)
        self.assertTrue(bench.at_rest, "the block was left once the motor was at rest")
        self.assertEqual(bench.returncode, 0, self.program_errors())

    def test_a_normal_end_stops_too_and_records_with_json(self):
        board = self.start_board()
        record = os.path.join(self.folder, "run.csv")
        with self.bench(record=record) as bench:
            bench.download()
            bench.run(1000)
            self.reach_speed(bench, 300)
        self.assertEqual(board.names()[-1], "stop")
        with open(record) as table:
            rows = list(csv.reader(table))
        self.assertGreater(len(rows), 3, "a header and the samples")
        commands = [command for row in rows[1:] for command in row[-1].split(";")]
        self.assertIn("run", commands, "the run command is marked in its row")
        self.assertIn("stop", commands)


class FailuresTest(BenchTestCase):

    def test_a_fault_at_3_s_raises_fault_with_its_status_reply(self):
        board = self.start_board("--fault-at", "3:0x01")
        with self.assertRaises(rotobench.Fault) as caught:
            with self.bench() as bench:
                bench.download()
                bench.run(1000)
                bench.wait(120)
        fault = caught.exception
        self.assertEqual(fault.bits, 0x01)
        self.assertEqual(len(fault.names), 1)
        self.assertEqual(fault.code, "fault")
        self.assertIsNotNone(fault.telemetry)
        self.assertEqual(fault.telemetry.faults, 0x01)
        self.assertIn("0x01", str(fault))
        self.assertEqual(board.names()[-1], "stop")

    def test_a_hang_up_raises_link_lost(self):
        self.start_board("--hangup-after", "3")
        with self.assertRaises(rotobench.LinkLost) as caught:
            with self.bench() as bench:
                bench.download()
                bench.run(1000)
                bench.wait(120)
        self.assertIn(caught.exception.code, ("port_lost", "no_response"))
        self.assertFalse(bench.connected)
        self.assertIn(bench.connection.get("code"), ("port_lost", "no_response"))

    def test_refusals_carry_their_codes(self):
        self.start_board()
        with self.bench(connect=False) as bench:
            with self.assertRaises(rotobench.NotConnected):
                bench.run(1000)
            bench.connect()
            bench.download()
            with self.assertRaises(rotobench.Refused) as caught:
                bench.run(1000000)
            self.assertEqual(caught.exception.code, "out_of_range")
            status = bench.status()
            self.assertTrue(status["connected"])
            self.assertIn("last_faults", status)


class WatchdogTest(BenchTestCase):

    def test_the_watchdog_stops_the_motor_of_a_script_that_hangs(self):
        board = self.start_board()
        with self.bench() as bench:
            bench.download()
            bench.watchdog(3)
            bench.run(1000)
            self.reach_speed(bench, 1)
            # The script hangs: it sends nothing more, and waits for the motor to stop.
            bench.wait_at_rest(timeout=120)
            names = board.names()
            self.assertEqual(names[-1], "stop", "stopped before the block was left: %s" % names)
            self.assertLess(names.index("set-speed"), len(names) - 1)
            self.assertIsNotNone(bench.watchdog_event)
            self.assertTrue(bench.watchdog_event["stopping"])


class SetupTest(BenchTestCase):

    def downloads(self, board):
        return [data for name, data in board.requests() if name == "download"]

    def test_a_setup_round_trips_through_setup_get_set_and_a_setup_file(self):
        board = self.start_board()
        path = os.path.join(self.folder, "backup.rbs")
        with self.bench() as bench:
            kept = bench.setup_get()
            bench.setup_set(kept)  # taken back whole
            self.assertEqual(bench.setup_get(), kept)
            bench.download()
            bench.setup_save(path)
            with self.assertRaises(rotobench.Refused):
                bench.setup_save(path)
            other_kp = "0.25" if kept["Speed Loop Kp"] != "0.25" else "0.5"
            changed = dict(kept, **{"Speed Loop Kp": other_kp})
            bench.setup_set(changed)
            bench.download()
            bench.setup_set(kept)
            bench.download()
            bench.setup_load(path)
            self.assertEqual(bench.setup_get(), kept)
            bench.download()
        blocks = self.downloads(board)
        self.assertEqual(len(blocks), 4)
        self.assertNotEqual(blocks[0], blocks[1])
        self.assertEqual(blocks[0], blocks[2], "setup_set of what setup_get gave sends the same block")
        self.assertEqual(blocks[0], blocks[3], "the setup file brings back the same block")
