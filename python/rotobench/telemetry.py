"""One status reply of the board as the `telemetry` event carries it."""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Telemetry:
    t_ms: int            # milliseconds since rotobench started
    speed_rpm: int
    current_a: tuple     # the phase currents R, Y, B in amperes
    temp_c: int
    direction: str       # "forward" or "reverse"
    faults: int          # the fault bits
    raw: dict = field(default_factory=dict, compare=False, repr=False)

    @classmethod
    def from_event(cls, event):
        return cls(t_ms=event.get("t_ms", 0), speed_rpm=event.get("speed_rpm", 0),
                   current_a=tuple(event.get("current_a", (0.0, 0.0, 0.0))), temp_c=event.get("temp_c", 0),
                   direction=event.get("direction", ""), faults=event.get("faults", 0), raw=dict(event))

    @property
    def mean_current_a(self):
        return sum(self.current_a) / len(self.current_a) if self.current_a else 0.0
