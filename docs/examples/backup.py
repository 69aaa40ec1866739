#!/usr/bin/env python3
"""Setup backup with the rotobench package: save the remembered setup to a setup file, change
it, restore it from the file, and check that the board receives the same block as before.

    python3 backup.py [--rotobench PATH] [--port DEVICE] [--file backup.rbs]

Run it in the folder that holds Rotobench.ini. The setup file is the setup window's own (its
Load button reads it too). The exit code is 0 when the restored setup reached the board as the
same block (the same checksum) as the saved one, 1 otherwise.
"""
import argparse
import os
import sys

try:
    import rotobench
except ImportError:  # run from a checkout: the package is beside the docs
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
    import rotobench


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rotobench", default=None, help="the rotobench program")
    parser.add_argument("--port", help="the serial port (default: the one in Rotobench.ini)")
    parser.add_argument("--file", default="backup.rbs", help="the setup file to write (replaced if it exists)")
    options = parser.parse_args()

    try:
        with rotobench.Bench(port=options.port, program=options.rotobench) as bench:
            saved = bench.setup_get()
            before = bench.download()["checksum"]
            written = bench.setup_save(options.file, overwrite=True)["file"]
            print("saved the setup (checksum %s) to %s" % (before, written))

            # Something else reaches the board meanwhile: another rated speed.
            speed = int(float(saved["Motor Speed"]))
            other = speed - 100 if speed > 1000 else speed + 100
            bench.setup_set({"Motor Speed": other})
            changed = bench.download()["checksum"]
            print("downloaded a changed setup (Motor Speed %d, checksum %s)" % (other, changed))

            bench.setup_load(written)
            restored = bench.setup_get()
            after = bench.download()["checksum"]
            print("restored the setup from %s (checksum %s)" % (written, after))
    except rotobench.RotobenchError as error:
        print("backup: %s" % error, file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        print("backup: rotobench was not found: %s" % error, file=sys.stderr)
        return 1

    differing = sorted(key for key in saved if restored.get(key) != saved[key])
    if differing:
        print("backup: the restored setup differs in %s" % ", ".join(differing), file=sys.stderr)
        return 1
    if after != before:
        print("backup: the board received another block: checksum %s, not %s" % (after, before), file=sys.stderr)
        return 1
    if changed == before:
        print("backup: the changed setup had the same checksum; the check proves nothing", file=sys.stderr)
        return 1
    print("the board received the same block again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
