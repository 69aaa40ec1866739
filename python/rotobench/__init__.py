"""Rotobench for lab scripts: the motor-control board behind `rotobench --json`, from Python.

    import rotobench
    with rotobench.Bench(port="/dev/ttyUSB0") as bench:
        bench.download()
        bench.run(1500)
        for sample in bench.telemetry():
            print(sample.speed_rpm)
            if sample.speed_rpm >= 1490:
                break

Leaving the `with` block in any way stops the motor and waits until it is at rest. Only the
Python standard library is used. `python3 -m rotobench --port PORT` opens a console with a
`bench` object.
"""

from .bench import Bench, TelemetryStream
from .errors import (Cancelled, Ended, Fault, LinkLost, NotConnected, Refused, RotobenchError, Timeout,
                     from_code)
from .telemetry import Telemetry

__all__ = ["Bench", "TelemetryStream", "Telemetry", "RotobenchError", "Refused", "Cancelled", "NotConnected",
           "LinkLost", "Timeout", "Ended", "Fault", "from_code"]
