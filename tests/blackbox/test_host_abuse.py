"""Monitoring mode against a hostile or careless host: a flood of "resume" lines while nobody
reads the output, end of input while the main thread is stuck writing, and standard descriptors
that were closed when the process started.
"""

import fcntl
import os
import subprocess
import threading
import time

import harness


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for {pid}")


def full_pipe():
    """A pipe whose buffer is already full: whoever writes to it blocks until someone reads."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 65536)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


class HostAbuse(harness.BlackBoxTest):
    def test_resume_flood_while_the_output_is_blocked_keeps_memory_flat_and_end_of_input_exits(self):
        # The output pipe is full before the process starts, so its first state line blocks the
        # main thread for good; the host floods "resume" and never reads.
        out_read, out_write = full_pipe()
        child = subprocess.Popen([harness.BINARY, "--paused"], stdin=subprocess.PIPE,
                                 stdout=out_write, stderr=subprocess.PIPE)
        os.close(out_write)
        try:
            chunk = b"resume\n" * 9362
            time.sleep(0.3)
            start_rss = resident_kib(child.pid)
            written = 0
            deadline = time.monotonic() + 3.0
            while time.monotonic() < deadline:
                child.stdin.write(chunk)
                written += len(chunk)
            child.stdin.flush()
            peak = resident_kib(child.pid, "VmHWM")
            lines = written // len(b"resume\n")
            print(f"{lines} resume lines; resident {start_rss} KiB at start, peak {peak} KiB")
            self.assertGreater(lines, 100000, "the flood must be a real one")
            self.assertLess(peak - start_rss, 16 * 1024, "memory grew with the flood")

            closed_at = time.monotonic()
            child.stdin.close()
            status = child.wait(timeout=20)
            took = time.monotonic() - closed_at
            print(f"ended {took:.2f} s after the end of input, main thread blocked on output")
            self.assertEqual(status, 0)
            # The process promises 2 s; the margin absorbs a loaded machine.
            self.assertLess(took, 4.0)
            self.assertEqual(child.stderr.read(), b"")
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stderr.close()
            os.close(out_read)

    def test_flood_is_applied_after_the_output_drains(self):
        # A reader that starts late still gets a correct, orderly stream and a clean exit.
        child = subprocess.Popen([harness.BINARY, "--paused"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        feeder = threading.Thread(target=lambda: (child.stdin.write(b"resume\n" * 200000),
                                                  child.stdin.close()))
        feeder.start()
        out, err = child.communicate(timeout=60)
        feeder.join()
        run = harness.Run(child.returncode, out, err)
        self.assertQuiet(run)
        self.assertEqual(run.status, 0)
        self.assertEqual([m["globallyPaused"] for m in run.messages], [True, False])

    def test_closed_standard_descriptors_are_taken_by_dev_null(self):
        null = os.stat(os.devnull)
        for closed in (1, 2):
            with self.subTest(closed=closed):
                # Standard error points at /dev/null anyway once the process runs.
                keep = [fd for fd in (0, 1) if fd != closed]
                read_end, write_end = os.pipe()
                child = subprocess.Popen(
                    [harness.BINARY], stdin=read_end,
                    stdout=subprocess.PIPE if closed != 1 else None,
                    stderr=subprocess.PIPE if closed != 2 else None,
                    preexec_fn=lambda fd=closed: os.close(fd), close_fds=True)
                os.close(read_end)
                try:
                    time.sleep(0.5)
                    info = os.stat(f"/proc/{child.pid}/fd/{closed}")
                    self.assertEqual((info.st_dev, info.st_ino), (null.st_dev, null.st_ino))
                    for fd in keep:
                        self.assertNotEqual(os.stat(f"/proc/{child.pid}/fd/{fd}").st_ino,
                                            null.st_ino)
                finally:
                    os.close(write_end)
                    child.communicate(timeout=20)
                self.assertEqual(child.returncode, 0)

    def test_closed_input_at_start_is_an_ended_input(self):
        started = time.monotonic()
        completed = subprocess.run([harness.BINARY], stdin=None, capture_output=True, timeout=20,
                                   preexec_fn=lambda: os.close(0))
        run = harness.Run(completed.returncode, completed.stdout, completed.stderr)
        self.assertQuiet(run)
        self.assertEqual(run.status, 0)
        self.assertEqual(len(run.messages), 1)
        self.assertLess(time.monotonic() - started, 10)


if __name__ == "__main__":
    harness.main()
