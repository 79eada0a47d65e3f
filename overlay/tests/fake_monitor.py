#!/usr/bin/python3
"""Stands in for DorvanTypingMonitor in the overlay's host tests. It records each start (time and
arguments) in the file named by FAKE_MONITOR_LOG, writes one state line, then, as FAKE_MONITOR_MODE
says:

    die     ends after 0.2 s with status 3
    wait    reads standard input to its end, records that, lingers 0.5 s, ends with status 0
"""
import json
import os
import sys
import time

STATE = {"accessibility": False, "globallyPaused": False, "inputMonitoring": True, "layout": {},
         "monitoring": True, "pressed": [], "secure": False, "type": "state", "visible": False}


def record(entry):
    with open(os.environ["FAKE_MONITOR_LOG"], "a") as log:
        log.write(json.dumps(entry) + "\n")


def main():
    record({"started": time.monotonic(), "argv": sys.argv[1:], "pid": os.getpid()})
    sys.stdout.write(json.dumps(STATE, sort_keys=True, separators=(",", ":")) + "\n")
    sys.stdout.flush()
    if os.environ.get("FAKE_MONITOR_MODE") == "die":
        time.sleep(0.2)
        record({"exiting": time.monotonic()})
        sys.exit(3)
    sys.stdin.buffer.read()
    record({"inputClosed": time.monotonic()})
    time.sleep(0.5)
    record({"exited": time.monotonic()})


if __name__ == "__main__":
    main()
