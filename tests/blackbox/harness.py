"""Shared machinery for the black-box tests of the DorvanTypingMonitor executable.

Every test runs the executable as a child process, exactly as a host would, and reads what it
writes: the exit status, the bytes on standard output (each line parsed with a strict JSON parser
and validated against the protocol's JSON Schema) and standard error, which must stay empty.
"""

import argparse
import json
import re
import os
import subprocess
import sys
import unittest

import jsonschema

BINARY = None
VALIDATOR = None


_STRING_LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"')


class ProtocolError(AssertionError):
    pass


def _reject_constant(name):
    raise ProtocolError(f"non-standard JSON constant {name}")


def _strict_object(pairs):
    keys = [key for key, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ProtocolError(f"duplicate keys in {keys}")
    if keys != sorted(keys):
        raise ProtocolError(f"keys not in ascending order: {keys}")
    for key, value in pairs:
        if value is None:
            raise ProtocolError(f"null value for {key!r}")
    return dict(pairs)


def parse_line(line: bytes):
    """Parses one output line strictly and checks it against the schema."""
    if b"\r" in line:
        raise ProtocolError("carriage return in a line")
    text = line.decode("utf-8")  # raises on invalid UTF-8
    if text != text.strip() or "\n" in text:
        raise ProtocolError(f"line is not one compact object: {text!r}")
    message = json.loads(text, object_pairs_hook=_strict_object, parse_constant=_reject_constant)
    if not isinstance(message, dict):
        raise ProtocolError("a line that is not an object")
    outside_strings = _STRING_LITERAL.sub('""', text)
    if any(c in outside_strings for c in " \t\n\r"):
        raise ProtocolError(f"encoding is not compact: {text!r}")
    errors = sorted(VALIDATOR.iter_errors(message), key=lambda e: list(e.path))
    if errors:
        raise ProtocolError(f"schema violation: {errors[0].message} in {text}")
    return message


class Run:
    """The outcome of one run of the executable."""

    def __init__(self, status, stdout: bytes, stderr: bytes):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        if stdout and not stdout.endswith(b"\n"):
            raise ProtocolError(f"output does not end with a line feed: {stdout!r}")
        self.lines = stdout.split(b"\n")[:-1] if stdout else []
        self.messages = [parse_line(line) for line in self.lines]


def run(*arguments, stdin=b"", scene=None, timeout=30):
    """Runs the executable with the arguments and the given standard input (bytes, or None for
    an already closed standard input)."""
    environment = dict(os.environ)
    environment.pop("DORVAN_SIM_SCENE", None)
    if scene:
        environment["DORVAN_SIM_SCENE"] = scene
    completed = subprocess.run(
        [BINARY, *arguments],
        input=stdin if stdin is not None else None,
        stdin=subprocess.DEVNULL if stdin is None else None,
        capture_output=True,
        env=environment,
        timeout=timeout,
    )
    return Run(completed.returncode, completed.stdout, completed.stderr)


class BlackBoxTest(unittest.TestCase):
    def assertQuiet(self, outcome: Run):
        self.assertEqual(outcome.stderr, b"", "nothing may be written to standard error")


def main():
    global BINARY, VALIDATOR
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--schema", required=True)
    options, rest = parser.parse_known_args()
    BINARY = options.binary
    with open(options.schema, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    VALIDATOR = jsonschema.Draft202012Validator(schema)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
