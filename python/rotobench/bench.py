"""`Bench`: one `rotobench --json` process, its commands as methods, its events on a thread.

A reader thread takes every line the program writes as it comes, so the program never waits for
the script: replies are handed to the call that waits for them, events update the bench's state,
reach the callbacks and fill the telemetry streams. Failures become the typed exceptions of
`rotobench.errors`, by the machine code each failure carries.
"""

import collections
import itertools
import json
import os
import subprocess
import sys
import threading
import time
import traceback

from .errors import Ended, Fault, LinkLost, NotConnected, RotobenchError, Timeout, from_code
from .telemetry import Telemetry

# Telemetry lines a stream keeps for a reader that is slower than the board; older ones go.
STREAM_LENGTH = 10000

# The commands whose wait a fault or a lost link cuts short: they move the motor or wait on it.
_MOTION = frozenset({"run", "speed", "direction", "download", "pattern_run", "wait"})


class Bench:
    """The test bench behind `rotobench --json`.

    Use it as a context: `with Bench(port="/dev/ttyUSB0") as bench:` starts the program and
    connects; leaving the block in any way (normally, by an exception, by Ctrl+C) stops the
    motor, waits until the board reports it at rest or `stop_timeout` passes, and ends the
    program.

    program: the rotobench program (default: $ROTOBENCH_PROGRAM, else "rotobench" on the PATH).
    cwd: the folder with Rotobench.ini and the board profiles (default: the current one).
    port: the serial port to connect to; None: the "Com Port" of Rotobench.ini.
    connect: connect on entering the block.
    record: a CSV file the program records the telemetry to (its --record).
    raise_on_fault: a fault the board reports ends the wait of a motion command, a `wait` and a
        telemetry stream with `Fault`.
    stderr: where the program's messages for a person go (default: this program's stderr).
    """

    def __init__(self, port=None, program=None, cwd=None, connect=True, record=None, stop_timeout=15.0,
                 reply_timeout=60.0, raise_on_fault=True, stderr=None):
        self.port = port
        self.program = program or os.environ.get("ROTOBENCH_PROGRAM", "rotobench")
        self.cwd = cwd
        self.auto_connect = connect
        self.record = record
        self.stop_timeout = stop_timeout
        self.reply_timeout = reply_timeout
        self.raise_on_fault = raise_on_fault
        self._stderr = stderr
        self._process = None
        self._reader = None
        self._write_lock = threading.Lock()
        self._cond = threading.Condition()
        self._ids = itertools.count(1)
        self._replies = {}  # id -> reply, or None while awaited
        self._streams = []
        self._callbacks = collections.defaultdict(list)
        self._fault_pending = None
        self._lost_pending = None
        self._ended = False
        # What the events have said; read them freely, they change on the reader thread.
        self.connected = False
        self.connection = {}
        self.last_telemetry = None
        self.faults = 0
        self.fault_names = []
        self.at_rest = None  # unknown until a status reply says
        self.watchdog_event = None
        self.link_health = None
        self.errors = []  # the program's error events: lines it could not take
        self.returncode = None

    # --- The program -----------------------------------------------------------------------

    def start(self):
        """Starts the program; `with` does it for you."""
        if self._process is not None:
            raise RotobenchError("the bench has already been started", "bad_request")
        args = [self.program, "--json"]
        if self.record:
            args += ["--record", os.path.abspath(self.record)]
        # A session of its own: Ctrl+C in the terminal reaches this script, which stops the
        # motor and waits for rest, not the program, which would end at once.
        self._process = subprocess.Popen(args, cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=self._stderr, text=True, encoding="utf-8", bufsize=1,
                                         start_new_session=True)
        self._reader = threading.Thread(target=self._read, name="rotobench-events", daemon=True)
        self._reader.start()
        return self

    def close(self):
        """Stops a motor that may run, waits for rest (or `stop_timeout`), ends the program.

        Raises the reason when the stop was not carried out; the program is ended either way.
        """
        if self._process is None or self.returncode is not None:
            return
        failure = None
        try:
            if not self._ended:
                try:
                    self.stop(until_rest=True, timeout=self.stop_timeout)
                except NotConnected:
                    pass  # no board, no motor to stop
                except RotobenchError as error:
                    failure = error
        finally:
            self._finish()
        if failure is not None and not isinstance(failure, Ended):
            raise failure
        if self.returncode not in (0, None) and failure is None:
            raise RotobenchError("rotobench ended with exit code %d: the motor may still be running"
                                 % self.returncode, "ending")

    def _finish(self):
        """Ends the input, so the program stops what may run and ends; then waits for it."""
        with self._write_lock:
            try:
                self._process.stdin.close()
            except OSError:
                pass  # the program has gone already; its exit code says how
        try:
            self.returncode = self._process.wait(timeout=self.stop_timeout + 10)
        except subprocess.TimeoutExpired:
            # It stops the motor on SIGTERM as on Ctrl+C.
            self._process.terminate()
            try:
                self.returncode = self._process.wait(timeout=self.stop_timeout + 10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self.returncode = self._process.wait()
        self._reader.join(timeout=5)
        if not self._reader.is_alive():
            self._process.stdout.close()

    def __enter__(self):
        self.start()
        try:
            if self.auto_connect:
                self.connect(self.port)
        except BaseException:
            self._finish()
            raise
        return self

    def __exit__(self, kind, value, trace):
        try:
            self.close()
        except RotobenchError as error:
            if value is None:
                raise
            # The block's own exception goes on; the stop's failure travels with it.
            value.add_note("and on leaving the block: %s" % error)
        except KeyboardInterrupt:
            # A second Ctrl+C while the stop is awaited: the program stops the motor itself.
            if self._process.poll() is None:
                self._process.terminate()
            raise
        return False

    @property
    def running(self):
        """Whether the program still runs."""
        return self._process is not None and not self._ended

    # --- Commands --------------------------------------------------------------------------

    def command(self, cmd, timeout=None, **fields):
        """Sends one request and returns its reply's fields; raises the failure's exception."""
        return self._call(cmd, timeout, fields)

    def connect(self, port=None):
        """Opens the port and identifies the board; the reply's port, device, firmware, setup_valid."""
        return self._call("connect", None, {"port": port} if port else {})

    def disconnect(self):
        """Stops the motor and ends the connection."""
        return self._call("disconnect", None, {})

    def download(self):
        """Sends the remembered setup to the board; its checksum."""
        return self._call("download", None, {})

    def run(self, rpm):
        """Starts the motor at rpm (held to the setup's speed limit); the set-point sent."""
        return self._call("run", None, {"rpm": rpm})["rpm"]

    def speed(self, rpm):
        """Changes the speed of the running motor; the set-point sent."""
        return self._call("speed", None, {"rpm": rpm})["rpm"]

    def stop(self, until_rest=False, timeout=None):
        """Stops the motor. With until_rest, returns only once the board reports it at rest,
        or raises Timeout after timeout seconds (default stop_timeout)."""
        fields = {}
        if until_rest:
            limit = self.stop_timeout if timeout is None else timeout
            fields = {"until_rest": True, "timeout": limit}
            timeout = limit + 30  # the program's own limit comes first
        return self._call("stop", timeout, fields)

    def direction(self, to):
        """Changes the direction: "forward" or "reverse"."""
        return self._call("direction", None, {"to": to})["direction"]

    def status(self):
        """The session's state and the last telemetry, as the status reply gives them."""
        return self._call("status", None, {})

    def setup_get(self):
        """The remembered setup: {key: text}, every key setup_set takes back."""
        return self._call("setup_get", None, {})["values"]

    def setup_set(self, values):
        """Changes keys of the remembered setup, all or none; the values as stored."""
        return self._call("setup_set", None, {"values": dict(values)})["values"]

    def setup_save(self, path, overwrite=False):
        """Saves the remembered setup to a setup file; an existing file only with overwrite."""
        return self._call("setup_save", None, {"file": os.path.abspath(path), "overwrite": bool(overwrite)})

    def setup_load(self, path):
        """Loads a setup file into the remembered setup, with the setup window's checks."""
        return self._call("setup_load", None, {"file": os.path.abspath(path)})

    def pattern_run(self, path, timeout=None):
        """Runs a pattern file to its end."""
        return self._call("pattern_run", timeout, {"file": os.path.abspath(path)})

    def pattern_stop(self):
        """Ends a running pattern; returns once its stop is carried out."""
        return self._call("pattern_stop", None, {})

    def watchdog(self, seconds):
        """Stops the motor when no request reaches the program for seconds; 0 turns it off."""
        return self._call("watchdog", None, {"seconds": seconds})

    def board_wait(self, seconds):
        """The program's own `wait`: the lines after it wait too. See also `wait`."""
        return self._call("wait", seconds + 30, {"seconds": seconds})

    def quit(self):
        """Stops a motor that may run and ends the program."""
        reply = self._call("quit", None, {})
        self._finish()
        return reply

    # --- Waiting here ----------------------------------------------------------------------

    def wait(self, seconds):
        """Waits here for seconds, sending nothing (a watchdog keeps counting). A fault the
        board reports ends it with Fault, a lost link with LinkLost."""
        deadline = time.monotonic() + seconds
        with self._cond:
            while True:
                self._raise_pending(motion=True)
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self._cond.wait(left)

    def wait_at_rest(self, timeout=None):
        """Waits until the board reports the motor at rest; Timeout after timeout seconds."""
        limit = self.stop_timeout if timeout is None else timeout
        deadline = time.monotonic() + limit
        with self._cond:
            while not self.at_rest:
                self._raise_pending(motion=False)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("the board did not report the motor at rest within %g s" % limit, "timeout")
                self._cond.wait(left)

    def check(self):
        """Raises a fault or a lost link that has come and not yet been raised."""
        with self._cond:
            self._raise_pending(motion=True)

    # --- Telemetry and events --------------------------------------------------------------

    def telemetry(self, timeout=10.0):
        """A stream of the telemetry from now on: iterate it for `Telemetry` values.

        Each step waits up to timeout seconds (Timeout), and ends with Fault, LinkLost or Ended
        when they come. Close it (or use it in a `with`) when done."""
        return TelemetryStream(self, timeout)

    def on(self, event, callback):
        """Calls callback(fields) for every event of that name ("telemetry" gets a `Telemetry`;
        "*" every event) on the reader thread; returns a function that removes it."""
        with self._cond:
            self._callbacks[event].append(callback)

        def remove():
            with self._cond:
                if callback in self._callbacks[event]:
                    self._callbacks[event].remove(callback)
        return remove

    def on_telemetry(self, callback):
        """Calls callback(telemetry) for every status reply; returns its remover."""
        return self.on("telemetry", callback)

    def status_line(self):
        """One line for a person: the connection and the last telemetry."""
        if self._ended:
            return "rotobench has ended"
        if not self.connected:
            text = "not connected"
            if self.connection.get("reason"):
                text += " (%s)" % self.connection["reason"]
            if self.faults:
                text += " | last faults 0x%02X" % self.faults
            return text
        t = self.last_telemetry
        if t is None:
            return "connected to %s | waiting for the first status" % self.connection.get("port", "?")
        rest = " at rest" if self.at_rest else ""
        line = "%s | %5d rpm%s | R %.1f Y %.1f B %.1f A | %d C | %s | faults 0x%02X" % (
            self.connection.get("port", "?"), t.speed_rpm, rest, t.current_a[0], t.current_a[1], t.current_a[2],
            t.temp_c, t.direction, t.faults)
        if self.fault_names:
            line += " " + ", ".join(self.fault_names)
        return line

    # --- Inside --------------------------------------------------------------------------

    def _call(self, cmd, timeout, fields):
        if self._process is None:
            raise RotobenchError("the bench has not been started: use `with Bench(...)` or start()", "bad_request")
        motion = cmd in _MOTION
        request_id = next(self._ids)
        with self._cond:
            if self._ended:
                raise Ended("rotobench has ended", "ending")
            self._raise_pending(motion)
            self._replies[request_id] = None
        self._send(dict(fields, id=request_id, cmd=cmd))
        limit = self.reply_timeout if timeout is None else timeout
        deadline = time.monotonic() + limit
        with self._cond:
            try:
                while self._replies[request_id] is None:
                    if self._ended:
                        raise Ended("rotobench ended before it answered %s" % cmd, "ending")
                    self._raise_pending(motion)
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise Timeout("rotobench did not answer %s within %g s" % (cmd, limit), "timeout")
                    self._cond.wait(left)
                reply = self._replies[request_id]
            finally:
                # A reply that comes after the call gave up is dropped by the reader.
                del self._replies[request_id]
        if reply.get("ok"):
            return {k: v for k, v in reply.items() if k not in ("id", "ok")}
        code = reply.get("code", "")
        text = "%s: %s" % (cmd, reply.get("error", "failed"))
        raise from_code(code, text, self.faults, self.fault_names)

    def _raise_pending(self, motion):
        """With the lock held: raises a lost link, and for motion a fault, once each."""
        if self._lost_pending is not None:
            lost, self._lost_pending = self._lost_pending, None
            raise lost
        if motion and self.raise_on_fault and self._fault_pending is not None:
            fault, self._fault_pending = self._fault_pending, None
            raise fault

    def _send(self, request):
        line = json.dumps(request) + "\n"
        with self._write_lock:
            try:
                self._process.stdin.write(line)
                self._process.stdin.flush()
            except (OSError, ValueError):
                # ValueError: the input has been closed by close() on another thread.
                raise Ended("rotobench has ended: the request %s was not sent" % request["cmd"], "ending")

    def _read(self):
        for line in self._process.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                print("rotobench: a line that is not JSON: %r" % line, file=sys.stderr)
                continue
            if "event" in message:
                self._event(message)
            elif "id" in message:
                with self._cond:
                    if message["id"] in self._replies:
                        self._replies[message["id"]] = message
                    self._cond.notify_all()
        with self._cond:
            self._ended = True
            self._cond.notify_all()
        for stream in list(self._streams):
            stream._wake()

    def _event(self, message):
        name = message["event"]
        value = message
        with self._cond:
            if name == "telemetry":
                value = Telemetry.from_event(message)
                self.last_telemetry = value
                if value.speed_rpm != 0:
                    self.at_rest = False
                for stream in self._streams:
                    stream._put(value)
            elif name == "at_rest":
                self.at_rest = True
            elif name == "fault":
                self.faults = message.get("faults", 0)
                self.fault_names = list(message.get("names", []))
                if self.faults:
                    self._fault_pending = Fault(self.faults, self.fault_names, telemetry=self.last_telemetry)
                else:
                    self._fault_pending = None
            elif name == "connection":
                self.connected = bool(message.get("connected"))
                self.connection = message
                if not self.connected:
                    self.at_rest = None
                    if message.get("code") != "requested":
                        self._lost_pending = from_code(message.get("code", "port_lost"),
                                                       "the connection ended: %s" % message.get("reason", ""))
                        if not isinstance(self._lost_pending, LinkLost):
                            self._lost_pending = LinkLost(self._lost_pending.text, self._lost_pending.code)
            elif name == "watchdog":
                self.watchdog_event = message
            elif name == "link_health":
                self.link_health = message
            elif name == "error":
                self.errors.append(message)
            callbacks = list(self._callbacks.get(name, [])) + list(self._callbacks.get("*", []))
            self._cond.notify_all()
        for callback in callbacks:
            try:
                callback(value)
            except Exception:
                # The reader must go on for the other events; the failure is shown, not lost.
                print("rotobench: a callback for the %s event failed:" % name, file=sys.stderr)
                traceback.print_exc()


class TelemetryStream:
    """The telemetry from the moment it was made; see `Bench.telemetry`."""

    def __init__(self, bench, timeout):
        self._bench = bench
        self._timeout = timeout
        self._queue = collections.deque(maxlen=STREAM_LENGTH)
        with bench._cond:
            bench._streams.append(self)

    def _put(self, telemetry):
        self._queue.append(telemetry)

    def _wake(self):
        with self._bench._cond:
            self._bench._cond.notify_all()

    def __iter__(self):
        return self

    def __next__(self):
        bench = self._bench
        deadline = time.monotonic() + self._timeout
        with bench._cond:
            while True:
                bench._raise_pending(motion=True)
                if self._queue:
                    return self._queue.popleft()
                if bench._ended:
                    raise Ended("rotobench has ended", "ending")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("no telemetry for %g s" % self._timeout, "timeout")
                bench._cond.wait(left)

    def close(self):
        with self._bench._cond:
            if self in self._bench._streams:
                self._bench._streams.remove(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
