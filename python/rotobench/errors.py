"""The exceptions of the rotobench package, one per kind of failure the protocol names.

Every failure of `rotobench --json` carries a stable machine code beside its text; `from_code`
turns a code into the exception a script catches. The text stays the program's own.
"""


class RotobenchError(Exception):
    """A failure reported by rotobench, or of the link to it.

    `code` is the protocol's machine code (such as "busy"), `text` the program's own words.
    """

    def __init__(self, text, code=""):
        super().__init__(text)
        self.text = text
        self.code = code


class Refused(RotobenchError):
    """The command was not carried out: busy, out of range, not allowed now, malformed."""


class Cancelled(Refused):
    """A stop came first and cancelled the command before it was carried out."""


class NotConnected(RotobenchError):
    """The command needs a connection to the board and there is none."""


class LinkLost(RotobenchError):
    """The connection to the board ended without being asked to: a hang-up, a silent board."""


class Timeout(RotobenchError):
    """An answer or a state did not come within its time limit."""


class Ended(RotobenchError):
    """The rotobench program has ended; nothing more can be asked of it."""


class Fault(RotobenchError):
    """The board reports fault bits.

    `bits` is the fault byte, `names` the board profile's names of the bits set, and
    `telemetry` the status reply that reported them (a dict, or None).
    """

    def __init__(self, bits, names=(), telemetry=None, text=None):
        names = list(names)
        if text is None:
            shown = ", ".join(names) if names else "no name in the board profile"
            text = "the board reports fault 0x%02X (%s)" % (bits, shown)
        super().__init__(text, "fault")
        self.bits = bits
        self.names = names
        self.telemetry = telemetry


_BY_CODE = {
    "not_connected": NotConnected,
    "port_unavailable": NotConnected,
    "busy": Refused,
    "out_of_range": Refused,
    "refused": Refused,
    "bad_request": Refused,
    "verify_mismatch": Refused,
    "write_failed": Refused,
    "cancelled": Cancelled,
    "no_response": LinkLost,
    "port_lost": LinkLost,
    "timeout": Timeout,
    "ending": Ended,
}


def from_code(code, text, fault_bits=0, fault_names=()):
    """The exception for a failed reply's machine code and text."""
    if code == "fault":
        return Fault(fault_bits, fault_names, text=text)
    return _BY_CODE.get(code, RotobenchError)(text, code)
