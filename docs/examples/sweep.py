#!/usr/bin/env python3
"""Speed sweep with the rotobench package: connect, download the setup, run the motor at 500 to
3000 RPM in steps of 500, wait at each speed until it has settled, record the mean phase current
there, stop, and print a table.

    python3 sweep.py [--rotobench PATH] [--port DEVICE] [--settle-timeout SECONDS]

Run it in the folder that holds Rotobench.ini (the port and the board profiles). The exit code
is 0 when the sweep completed, 1 otherwise; what went wrong is printed on standard error. A
fault the board reports ends the sweep at once, and the motor is stopped on the way out.
"""
import argparse
import os
import sys
import time

try:
    import rotobench
except ImportError:  # run from a checkout: the package is beside the docs
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
    import rotobench

SPEEDS = range(500, 3001, 500)
SETTLED_SAMPLES = 3    # telemetry lines in a row within the tolerance
MEASURED_SAMPLES = 5   # telemetry lines averaged for the current


def settle(stream, target, timeout):
    """Waits until the speed stays within the tolerance; returns the speed reached."""
    tolerance = max(20, target * 0.02)
    deadline = time.monotonic() + timeout
    in_band = 0
    for sample in stream:
        in_band = in_band + 1 if abs(sample.speed_rpm - target) <= tolerance else 0
        if in_band >= SETTLED_SAMPLES:
            return sample.speed_rpm
        if time.monotonic() > deadline:
            raise rotobench.Timeout("the speed did not settle at %d RPM within %g s" % (target, timeout))
    return None


def measure(stream):
    """Mean speed and mean phase current over a few telemetry lines."""
    samples = [next(stream) for _ in range(MEASURED_SAMPLES)]
    speed = sum(s.speed_rpm for s in samples) / len(samples)
    current = sum(s.mean_current_a for s in samples) / len(samples)
    return speed, current


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rotobench", default=None, help="the rotobench program")
    parser.add_argument("--port", help="the serial port (default: the one in Rotobench.ini)")
    parser.add_argument("--settle-timeout", type=float, default=30.0,
                        help="seconds each speed may take to settle")
    options = parser.parse_args()

    rows = []
    try:
        with rotobench.Bench(port=options.port, program=options.rotobench) as bench:
            bench.download()
            with bench.telemetry(timeout=10.0) as stream:
                for number, target in enumerate(SPEEDS):
                    if number == 0:
                        bench.run(target)
                    else:
                        bench.speed(target)
                    settle(stream, target, options.settle_timeout)
                    rows.append((target,) + measure(stream))
            bench.stop(until_rest=True)
    except rotobench.Fault as fault:
        names = ", ".join(fault.names) or "unnamed"
        print("sweep: stopped: the board reports fault 0x%02X (%s) after %d of %d speeds; the motor was "
              "stopped" % (fault.bits, names, len(rows), len(SPEEDS)), file=sys.stderr)
        return 1
    except rotobench.RotobenchError as error:
        print("sweep: %s" % error, file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        print("sweep: rotobench was not found: %s" % error, file=sys.stderr)
        return 1

    print("%8s %10s %10s" % ("set RPM", "RPM", "current A"))
    for target, speed, current in rows:
        print("%8d %10.0f %10.2f" % (target, speed, current))
    return 0


if __name__ == "__main__":
    sys.exit(main())
