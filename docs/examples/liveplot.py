#!/usr/bin/env python3
"""Live plot with the rotobench package: run the motor and plot its speed and the three phase
currents as the board reports them, with matplotlib. Without a display (or with --png) the plot
is written to a PNG file at the end instead.

    python3 liveplot.py [--rotobench PATH] [--port DEVICE] [--rpm 1500] [--seconds 10] [--png FILE]

Run it in the folder that holds Rotobench.ini. Matplotlib comes from the distribution
(Debian: python3-matplotlib). The motor is stopped at the end, and on Ctrl+C.
"""
import argparse
import os
import sys
import threading
import time

try:
    import rotobench
except ImportError:  # run from a checkout: the package is beside the docs
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
    import rotobench


def has_display():
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rotobench", default=None, help="the rotobench program")
    parser.add_argument("--port", help="the serial port (default: the one in Rotobench.ini)")
    parser.add_argument("--rpm", type=int, default=1500, help="the speed to run at")
    parser.add_argument("--seconds", type=float, default=10.0, help="how long to run and plot")
    parser.add_argument("--png", help="write the plot to this PNG file (the default without a display: "
                                      "liveplot.png)")
    options = parser.parse_args()

    live = has_display() and not options.png
    png = options.png or (None if live else "liveplot.png")
    try:
        import matplotlib
        if not live:
            matplotlib.use("Agg")  # no window: draw into memory for the file
        import matplotlib.pyplot as plt
    except ImportError:
        print("liveplot: matplotlib is not installed (Debian: apt install python3-matplotlib)", file=sys.stderr)
        return 1

    times, speeds, currents = [], [], ([], [], [])
    lock = threading.Lock()

    def take(sample):
        # Called on the package's event thread for every status reply.
        with lock:
            times.append(sample.t_ms / 1000.0)
            speeds.append(sample.speed_rpm)
            for phase, value in zip(currents, sample.current_a):
                phase.append(value)

    figure, (speed_axes, current_axes) = plt.subplots(2, 1, sharex=True, figsize=(8, 6))
    speed_line, = speed_axes.plot([], [], color="tab:blue")
    speed_axes.set_ylabel("speed (RPM)")
    phase_lines = [current_axes.plot([], [], label=name)[0] for name in ("R", "Y", "B")]
    current_axes.set_ylabel("current (A)")
    current_axes.set_xlabel("time (s)")
    current_axes.legend(loc="upper left")
    figure.suptitle("Rotobench: %d RPM" % options.rpm)

    def redraw():
        with lock:
            shown = (list(times), list(speeds), [list(c) for c in currents])
        speed_line.set_data(shown[0], shown[1])
        for line, values in zip(phase_lines, shown[2]):
            line.set_data(shown[0], values)
        for axes in (speed_axes, current_axes):
            axes.relim()
            axes.autoscale_view()

    if live:
        plt.ion()
        plt.show()
    try:
        with rotobench.Bench(port=options.port, program=options.rotobench) as bench:
            bench.on_telemetry(take)
            bench.download()
            bench.run(options.rpm)
            end = time.monotonic() + options.seconds
            while time.monotonic() < end:
                bench.wait(0.25)  # a fault or a lost link ends the run here
                if live:
                    redraw()
                    plt.pause(0.01)
            bench.stop(until_rest=True)
            if live:
                redraw()
    except rotobench.Fault as fault:
        print("liveplot: the board reports fault 0x%02X (%s); the motor was stopped"
              % (fault.bits, ", ".join(fault.names)), file=sys.stderr)
        return 1
    except rotobench.RotobenchError as error:
        print("liveplot: %s" % error, file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        print("liveplot: rotobench was not found: %s" % error, file=sys.stderr)
        return 1
    redraw()
    if png:
        figure.savefig(png)
        print("liveplot: %d samples written to %s" % (len(times), png))
    else:
        plt.ioff()
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
