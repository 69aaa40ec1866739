#!/usr/bin/env python3
"""Speed sweep over `rotobench --json`: connect, download the setup, run the motor at 500 to
3000 RPM in steps of 500, wait at each speed until it has settled, record the mean phase
current there, stop, and print a table. Plain Python 3, no packages.

    python3 sweep.py [--rotobench PATH] [--port DEVICE] [--settle-timeout SECONDS]

Run it in the folder that holds Rotobench.ini (the port and the board profiles). The exit code
is 0 when the sweep completed, 1 otherwise; what went wrong is printed on standard error.
"""
import argparse
import json
import queue
import subprocess
import sys
import threading
import time

SPEEDS = range(500, 3001, 500)
SETTLED_SAMPLES = 3    # telemetry lines in a row within the tolerance
MEASURED_SAMPLES = 5   # telemetry lines averaged for the current


class SweepError(Exception):
    pass


class Session:
    """One `rotobench --json` process: commands out, replies and events in."""

    def __init__(self, program):
        self.process = subprocess.Popen([program, "--json"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.next_id = 1
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)  # the program has ended

    def _next(self, deadline):
        try:
            message = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise SweepError("rotobench did not answer in time")
        if message is None:
            raise SweepError("rotobench ended unexpectedly")
        return message

    def command(self, cmd, timeout=30.0, **fields):
        """Sends one command and returns its reply; telemetry that comes first is dropped."""
        request = dict(id=self.next_id, cmd=cmd, **fields)
        self.next_id += 1
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            message = self._next(deadline)
            if message.get("id") == request["id"]:
                if not message["ok"]:
                    raise SweepError("%s: %s" % (cmd, message["error"]))
                return message

    def telemetry(self, timeout):
        """The next telemetry event."""
        deadline = time.monotonic() + timeout
        while True:
            message = self._next(deadline)
            if message.get("event") == "telemetry":
                return message
            if message.get("event") == "connection" and not message["connected"]:
                raise SweepError("the connection ended: " + message.get("reason", ""))

    def close(self):
        self.process.stdin.close()
        return self.process.wait(timeout=20)


def settle(session, target, timeout):
    """Waits until the speed stays within the tolerance; returns the speed reached."""
    tolerance = max(20, target * 0.02)
    deadline = time.monotonic() + timeout
    in_band = 0
    while in_band < SETTLED_SAMPLES:
        left = deadline - time.monotonic()
        if left <= 0:
            raise SweepError("the speed did not settle at %d RPM within %g s" % (target, timeout))
        sample = session.telemetry(left)
        in_band = in_band + 1 if abs(sample["speed_rpm"] - target) <= tolerance else 0
    return sample["speed_rpm"]


def measure(session):
    """Mean speed and mean phase current over a few telemetry lines."""
    samples = [session.telemetry(10.0) for _ in range(MEASURED_SAMPLES)]
    speed = sum(s["speed_rpm"] for s in samples) / len(samples)
    current = sum(sum(s["current_a"]) / 3 for s in samples) / len(samples)
    return speed, current


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rotobench", default="rotobench", help="the rotobench program")
    parser.add_argument("--port", help="the serial port (default: the one in Rotobench.ini)")
    parser.add_argument("--settle-timeout", type=float, default=30.0,
                        help="seconds each speed may take to settle")
    options = parser.parse_args()

    session = Session(options.rotobench)
    rows = []
    try:
        session.command("connect", **({"port": options.port} if options.port else {}))
        session.command("download")
        for number, target in enumerate(SPEEDS):
            session.command("run" if number == 0 else "speed", rpm=target)
            settle(session, target, options.settle_timeout)
            rows.append((target,) + measure(session))
        session.command("stop")
        session.command("quit")
    except SweepError as error:
        print("sweep: %s" % error, file=sys.stderr)
        session.close()
        return 1
    if session.close() != 0:
        print("sweep: rotobench ended with an error", file=sys.stderr)
        return 1

    print("%8s %10s %10s" % ("set RPM", "RPM", "current A"))
    for target, speed, current in rows:
        print("%8d %10.0f %10.2f" % (target, speed, current))
    return 0


if __name__ == "__main__":
    sys.exit(main())
