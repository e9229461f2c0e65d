#!/usr/bin/env python3
"""Faults around the inputs: files that change while read, vanish, block, lie about their
size, cannot be read, or have names that are not UTF-8. Linux only.

Usage: fault_test.py PATH/TO/md5digest [PATH/TO/libmd5digest-component.so]
"""
import base64
import contextlib
import ctypes
import hashlib
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracles import md5, s3_etag  # noqa: E402

TOOL = None
COMPONENT = None


@contextlib.contextmanager
def growing(path, block, pause):
    """The file at path grows by block every pause seconds while the body runs: a bounded
    amount (64 blocks), slower than the tool reads, so that the reader reaches its end."""
    stop = threading.Event()

    def grow():
        with open(path, "ab") as f:
            for _ in range(64):
                if stop.is_set():
                    break
                f.write(block)
                f.flush()
                time.sleep(pause)

    writer = threading.Thread(target=grow)
    writer.start()
    try:
        yield
    finally:
        stop.set()
        writer.join()


def tool(args, **kwargs):
    return subprocess.run([TOOL] + args, capture_output=True, timeout=300, **kwargs)


class Faults(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="md5digest-fault-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def json_result(self, path):
        p = tool(["--json", path])
        return p.returncode, json.loads(p.stdout.decode().splitlines()[0])

    def test_file_growing_while_read_digests_exactly_the_bytes_read(self):
        path = self.path("growing")
        block = os.urandom(1 << 20)
        with open(path, "wb") as f:
            f.write(block * 32)
        with growing(path, block, 0.01):
            code, r = self.json_result(path)
        self.assertEqual(code, 0)
        with open(path, "rb") as f:
            data = f.read()
        self.assertGreaterEqual(r["size"], 32 << 20)
        self.assertEqual(r["md5"], md5(data[:r["size"]]))

    def test_file_shrinking_while_read_digests_exactly_the_bytes_read(self):
        path = self.path("shrinking")
        original = os.urandom(1 << 20) * 200
        with open(path, "wb") as f:
            f.write(original)
        p = subprocess.Popen([TOOL, "--json", path], stdout=subprocess.PIPE)
        time.sleep(0.05)
        os.truncate(path, 5 << 20)
        out, _ = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 0)
        r = json.loads(out.decode())
        self.assertLessEqual(r["size"], len(original))
        self.assertEqual(r["md5"], md5(original[:r["size"]]))

    def test_etag_of_a_file_shrinking_while_read_is_an_error_or_the_whole_file(self):
        # The parts are laid out for the size at opening: a part cut short is an error, never
        # the ETag of other parts, and the message says what happened.
        path = self.path("shrinking")
        part = 5 << 20
        original = os.urandom(1 << 20) * 200
        with open(path, "wb") as f:
            f.write(original)
        p = subprocess.Popen([TOOL, "--etag=5M", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        time.sleep(0.02)
        os.truncate(path, 5 << 20)
        out, err = p.communicate(timeout=120)
        if p.returncode == 0:  # read whole before the truncation, or opened after it
            self.assertIn(out.decode(), [f"{s3_etag(original, part)}  {path}\n",
                                         f"{s3_etag(original[:5 << 20], part, 8 << 20)}  {path}\n"])
        else:
            self.assertEqual(p.returncode, 1)
            self.assertEqual(out, b"")
            self.assertEqual(err.decode(),
                             f"md5digest: {path}: the file shrank while it was read\n")

    def test_etag_of_a_file_growing_while_read_is_an_error_or_the_whole_file(self):
        # Never the ETag of the bytes it had when opened, with exit 0: either an error, or the
        # parts of all it holds at the end (read whole after the writer was done). From below
        # the threshold (its MD5 on a lane) and from above it (its parts).
        for start in (4 << 20, 64 << 20):
            with self.subTest(start=start):
                path = self.path(f"growing-{start}")
                block = os.urandom(1 << 20)
                with open(path, "wb") as f:
                    f.write(block * (start >> 20))
                with growing(path, block, 0.002):
                    p = tool(["--etag", path])
                with open(path, "rb") as f:
                    final = f.read()
                if p.returncode == 0:
                    self.assertEqual(p.stdout.decode(), f"{s3_etag(final, 8 << 20)}  {path}\n")
                else:
                    self.assertEqual((p.returncode, p.stdout), (1, b""))
                    self.assertEqual(p.stderr.decode(),
                                     f"md5digest: {path}: the file grew while it was read\n")

    def test_etag_of_a_file_whose_size_reads_zero_is_read_as_a_stream(self):
        path = "/proc/version"
        if not os.path.exists(path):
            self.skipTest("no /proc")
        with open(path, "rb") as f:
            data = f.read()
        # With a threshold below its length, its parts: one, "-1"; a pipe gives the same.
        args = ["--etag=5M", "--etag-threshold=1"]
        expected = f"{s3_etag(data, 5 << 20, 1)}"
        self.assertTrue(expected.endswith("-1"))
        self.assertEqual(tool(args + [path]).stdout.decode(), f"{expected}  {path}\n")
        self.assertEqual(tool(args, input=data).stdout.decode(), f"{expected}  -\n")
        with open(path, "rb") as f:
            p = subprocess.run([TOOL] + args, stdin=f, capture_output=True, timeout=60)
        self.assertEqual(p.stdout.decode(), f"{expected}  -\n")

    def test_file_vanishing_between_listing_and_reading(self):
        # The FIFO, first in order, holds the results up, and so, once the results waiting
        # behind it fill the reorder window (about a thousand a worker), the reading of the
        # files listed after them: b-file is listed, then removed, then read.
        tree = self.path("tree")
        os.mkdir(tree)
        os.mkfifo(os.path.join(tree, "a-fifo"))
        fillers = os.path.join(tree, "a-more")
        os.mkdir(fillers)
        for i in range(3000):
            with open(os.path.join(fillers, f"{i:04}"), "wb") as f:
                f.write(b"%d" % i)
        with open(os.path.join(tree, "b-file"), "wb") as f:
            f.write(b"gone soon")
        with open(os.path.join(tree, "c-file"), "wb") as f:
            f.write(b"stays")
        p = subprocess.Popen([TOOL, "-j1", "-r", tree], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        time.sleep(0.3)  # the walk is done and the window full behind the FIFO
        os.remove(os.path.join(tree, "b-file"))
        with open(os.path.join(tree, "a-fifo"), "wb") as f:
            f.write(b"through the fifo")
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        filled = "".join(f"{md5(b'%d' % i)}  {fillers}/{i:04}\n" for i in range(3000))
        self.assertEqual(out.decode(), f"{md5(b'through the fifo')}  {tree}/a-fifo\n{filled}"
                                       f"{md5(b'stays')}  {tree}/c-file\n")
        self.assertEqual(err.decode(), f"md5digest: {tree}/b-file: No such file or directory\n")

    def test_fifo_and_standard_input(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        data = os.urandom(3_000_000)

        def feed():
            with open(fifo, "wb") as f:
                for i in range(0, len(data), 4096):
                    f.write(data[i:i + 4096])

        writer = threading.Thread(target=feed)
        writer.start()
        p = tool([fifo])
        writer.join()
        self.assertEqual(p.stdout.decode(), f"{md5(data)}  {fifo}\n")
        p = tool(["-"], input=data)
        self.assertEqual(p.stdout.decode(), f"{md5(data)}  -\n")

    def test_read_error_among_files_hashed_together(self):
        # /proc/self/mem opens as a regular file and fails its first read: the files on the
        # worker's other lanes go on, and the failure is reported in its place.
        if not shutil.which("md5sum"):
            self.skipTest("no md5sum")
        names = []
        for i, size in enumerate([3, 100_000, 0, 70_000]):
            names.append(self.path(f"f{i}"))
            with open(names[-1], "wb") as f:
                f.write(b"x" * size)
        args = names[:2] + ["/proc/self/mem"] + names[2:]
        for jobs in ("-j1", "-j2"):
            with self.subTest(jobs=jobs):
                p = tool([jobs] + args)
                ours = (p.returncode, p.stdout.lower(), p.stderr.replace(b"md5digest", b"md5sum"))
                m = subprocess.run(["md5sum"] + args, capture_output=True)
                self.assertEqual(ours, (m.returncode, m.stdout, m.stderr))

    def test_proc_file_reporting_size_zero(self):
        path = "/proc/version"
        if not os.path.exists(path):
            self.skipTest("no /proc")
        self.assertEqual(os.stat(path).st_size, 0)
        with open(path, "rb") as f:
            data = f.read()
        self.assertTrue(data)
        self.assertEqual(tool([path]).stdout.decode(), f"{md5(data)}  {path}\n")
        if COMPONENT:
            obj = ctypes.c_void_p()
            COMPONENT.md5digest_create(ctypes.byref(obj))
            out = ctypes.create_string_buffer(33)
            self.assertEqual(COMPONENT.md5digest_digest_file(obj, path.encode(), out), 0)
            self.assertEqual(out.value.decode(), md5(data))
            COMPONENT.md5digest_release(obj)

    def test_name_that_is_not_utf8(self):
        name = os.path.join(self.dir.encode(), b"caf\xe9-\xff.bin")
        with open(name, "wb") as f:
            f.write(b"latin-1 name")
        p = subprocess.run([TOOL.encode(), name], capture_output=True)
        self.assertEqual(p.stdout, md5(b"latin-1 name").encode() + b"  " + name + b"\n")
        listing = self.path("list")
        with open(listing, "wb") as f:
            f.write(p.stdout)
        p = subprocess.run([TOOL, "-c", listing], capture_output=True)
        self.assertEqual(p.stdout, name + b": OK\n")
        p = subprocess.run([TOOL.encode(), b"--json", name], capture_output=True)
        # Not UTF-8: its bytes, in base64, so that it is told from every other name.
        self.assertEqual(json.loads(p.stdout)["name"], {"bytes": base64.b64encode(name).decode()})
        if COMPONENT:
            obj = ctypes.c_void_p()
            COMPONENT.md5digest_create(ctypes.byref(obj))
            out = ctypes.create_string_buffer(33)
            self.assertEqual(COMPONENT.md5digest_digest_file(obj, name, out), 0)
            self.assertEqual(out.value.decode(), md5(b"latin-1 name"))
            COMPONENT.md5digest_release(obj)

    def test_unreadable_file(self):
        path = self.path("secret")
        with open(path, "wb") as f:
            f.write(b"secret")
        os.chmod(path, 0)
        p = subprocess.run([TOOL, path], capture_output=True, **self.as_nobody())
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr.decode(), f"md5digest: {path}: Permission denied\n")

    def as_nobody(self):
        """What runs the tool as a user who cannot read what mode 0 keeps from him: root reads
        anything, so nobody, who needs to reach the tool and the files."""
        if os.geteuid() != 0:
            return {}
        os.chmod(self.dir, 0o755)
        kwargs = {"user": 65534, "group": 65534, "extra_groups": []}
        probe = subprocess.run([TOOL, "--version"], capture_output=True, **kwargs)
        if probe.returncode != 0:
            self.skipTest("the tool cannot run as an unprivileged user here: "
                          + probe.stderr.decode(errors="replace"))
        return kwargs

    def test_audit_of_a_directory_that_cannot_be_listed(self):
        # Its listed files were not checked: not MISSING, and said so once, with a message for
        # the directory; a listed file that is gone elsewhere is still missing.
        files = {"t/a": b"a", "t/locked/x": b"x", "t/locked/sub/y": b"y", "t/z": b"z",
                 "t/gone": b"g", "u/locked/w": b"w"}
        for name, data in files.items():
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            with open(self.path(name), "wb") as f:
                f.write(data)
        listing = tool(["-r", "t", "u"], cwd=self.dir).stdout
        with open(self.path("list"), "wb") as f:
            f.write(listing)
        os.remove(self.path("t/gone"))
        os.chmod(self.path("t/locked"), 0)
        os.chmod(self.path("u/locked"), 0)
        kwargs = self.as_nobody()
        cases = [  # operands, stdout, the summary's lines on standard error
            (["t", "u"], b"t/a: OK\nt/z: OK\nt/gone: MISSING\n",
             [b"md5digest: t/locked: Permission denied\n",
              b"md5digest: u/locked: Permission denied\n",
              b"md5digest: WARNING: 2 directories could not be read "
              b"(3 listed files under them not checked)\n",
              b"md5digest: WARNING: 1 listed file is MISSING\n"]),
            (["t/locked", "t/a"], b"t/a: OK\nt/gone: MISSING\nt/z: MISSING\nu/locked/w: MISSING\n",
             [b"md5digest: t/locked: Permission denied\n",
              b"md5digest: WARNING: 1 directory could not be read "
              b"(2 listed files under it not checked)\n"]),
        ]
        for operands, out, err in cases:
            with self.subTest(operands=operands):
                p = tool(["--audit=list"] + operands, cwd=self.dir, **kwargs)
                self.assertEqual((p.returncode, p.stdout), (1, out), p.stderr)
                for line in err:
                    self.assertIn(line, p.stderr)
                self.assertNotIn(b"file could not be read", p.stderr)
                self.assertNotIn(b"files could not be read", p.stderr)
        os.chmod(self.path("t/locked"), 0o755)
        os.chmod(self.path("u/locked"), 0o755)

    def limited(self, args, address_space_kib, **kwargs):
        """Runs the tool with its address space limited, as ulimit -v does."""
        limit = address_space_kib * 1024
        return subprocess.run(
            [TOOL] + args, capture_output=True, timeout=300, cwd=self.dir,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)), **kwargs)

    def test_little_memory_means_fewer_threads_or_a_message_never_an_abort(self):
        if self.limited(["--version"], 60000).returncode != 0:
            self.skipTest("the tool does not start in 60 MB here (a sanitizer build)")
        names = []
        for i in range(20):
            names.append(f"f{i}")
            with open(self.path(names[-1]), "wb") as f:
                f.write(names[-1].encode())
        expected = "".join(f"{md5(n.encode())}  {n}\n" for n in names).encode()
        # Not every thread's stack fits in 60 MB: the tool goes on with those that started.
        for limit in (30000, 45000, 60000):
            with self.subTest(limit=limit):
                p = self.limited(["-j8"] + names, limit)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (0, expected, b""))
        # A 30 MB name runs out of memory at some step of reading, checking or reporting it.
        with open(self.path("huge.md5"), "wb") as f:
            f.write(md5(b"").encode() + b"  " + b"x" * 30_000_000 + b"\n")
        for limit in (60000, 100000, 150000, 200000, 300000):
            with self.subTest(limit=limit):
                p = self.limited(["-c", "huge.md5"], limit)
                self.assertEqual(p.returncode, 1, p.stderr[-200:])
                self.assertTrue(p.stderr.startswith(b"md5digest: "), p.stderr[:200])

    def assert_ended_cleanly(self, p, expected_lines, detail):
        """Exit status 0 or 1, never a signal; every output line whole and one of those
        expected, in their order; every message the tool's own."""
        self.assertIn(p.returncode, (0, 1), f"{detail}: {p.stderr[-300:]!r}")
        self.assertTrue(p.stdout == b"" or p.stdout.endswith(b"\n"), f"{detail}: {p.stdout[-100:]!r}")
        expected = iter(expected_lines)
        for line in p.stdout.splitlines(keepends=True):
            self.assertIn(line, expected, f"{detail}: {line!r} out of place")
        for line in p.stderr.splitlines():
            self.assertTrue(line.startswith(b"md5digest: "), f"{detail}: {line!r}")

    def test_each_allocation_failing_in_turn_ends_the_run_cleanly(self):
        # Whichever allocation fails, on whichever thread (the walk's listers, the workers,
        # the router, the writer): a message and status 1, or the input that needed it failed
        # alone; never an abort, never half a line.
        shim = os.environ.get("MD5DIGEST_ALLOCATION_SHIM")
        if not shim:
            self.skipTest("MD5DIGEST_ALLOCATION_SHIM is not set")
        for d in "abc":
            os.mkdir(self.path(d))
            for i in range(5):
                with open(self.path(f"{d}/{i}"), "wb") as f:
                    f.write(f"{d}{i}".encode())
        walked = tool(["-r", "a", "b", "c"], cwd=self.dir).stdout
        with open(self.path("list.md5"), "wb") as f:
            f.write(walked)
        with open(self.path("names"), "wb") as f:
            f.write(b"".join(line[34:-1] + b"\0" for line in walked.splitlines(keepends=True)))
        checked = [line[34:-1] + b": OK\n" for line in walked.splitlines(keepends=True)]
        for args, lines in ((["-j1", "-r", "."], None),
                            (["-j3", "-r", "a", "b", "c"], walked.splitlines(keepends=True)),
                            (["-j2", "--files0-from=names"], walked.splitlines(keepends=True)),
                            (["-j1", "-c", "list.md5"], checked)):
            with tempfile.NamedTemporaryFile("r") as counted:  # outside the tree walked
                p = tool(args, cwd=self.dir, env={**os.environ, "LD_PRELOAD": shim,
                                                  "MD5DIGEST_COUNT_ALLOCATIONS": counted.name})
                self.assertEqual(p.returncode, 0, p.stderr)
                total = int(counted.read())
            lines = lines or p.stdout.splitlines(keepends=True)
            # The first allocation is the C++ runtime's reserve for exceptions thrown when
            # memory is out: without it nothing can throw, so it is left to succeed.
            for n in range(2, total + 20):
                for which in (f"{n}", f"{n}+"):
                    env = {**os.environ, "LD_PRELOAD": shim, "MD5DIGEST_FAIL_ALLOCATION": which}
                    p = tool(args, cwd=self.dir, env=env)
                    self.assert_ended_cleanly(p, lines, f"{args} allocation {which}")

    def test_out_of_memory_while_listing_ahead_ends_the_run_cleanly(self):
        # A directory of 100,000 entries beside others: the listers that list ahead of the
        # walk run out of memory first.
        if self.limited(["--version"], 40960).returncode != 0:
            self.skipTest("the tool does not start in 40 MB here (a sanitizer build)")
        wide = self.path("tree/s1/wide")
        os.makedirs(wide)
        for d in ("s0", "s2"):
            os.mkdir(self.path(f"tree/{d}"))
        for i in range(100_000):
            open(os.path.join(wide, f"{i:06}"), "wb").close()
        lines = [f"{md5(b'')}  tree/s1/wide/{i:06}\n".encode() for i in range(100_000)]
        for limit in (30000, 40960, 50000):
            with self.subTest(limit=limit):
                p = self.limited(["-j1", "-r", "tree"], limit)
                self.assert_ended_cleanly(p, lines, f"limit {limit}")
                if p.returncode != 0:
                    self.assertTrue(p.stderr.endswith(b"md5digest: memory exhausted\n"),
                                    p.stderr[-300:])

    def test_a_name_of_50_mb_in_a_list(self):
        # A list entry may name anything: its name is held a few times at most, and one that
        # does not fit in the memory left fails alone.
        if self.limited(["--version"], 60000).returncode != 0:
            self.skipTest("a sanitizer build, whose allocator keeps what is freed for a time")
        name = b"x" * 50_000_000
        with open(self.path("f"), "wb") as f:
            f.write(b"abc")
        with open(self.path("long.md5"), "wb") as f:
            f.write(f"{md5(b'')}  ".encode() + name + f"\n{md5(b'abc')}  f\n".encode())
        with open(self.path("long.names"), "wb") as f:
            f.write(name + b"\0f\0")
        too_long = b"md5digest: " + name + b": File name too long\n"
        cases = [(["-c", "long.md5"], name + b": FAILED open or read\nf: OK\n",
                  too_long + b"md5digest: WARNING: 1 listed file could not be read\n"),
                 (["--files0-from=long.names"], f"{md5(b'abc')}  f\n".encode(), too_long)]
        measure = ("import resource, subprocess, sys; "
                   "p = subprocess.run(sys.argv[1:], capture_output=True); "
                   "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        for args, out, err in cases:
            with self.subTest(args=args):
                p = subprocess.run([sys.executable, "-c", measure, TOOL] + args, cwd=self.dir,
                                   capture_output=True, timeout=300)
                code, peak_kib = map(int, p.stdout.split())
                self.assertEqual(code, 1)
                self.assertLessEqual(peak_kib * 1024, 3 * len(name) + 16_000_000)
                # Room for the name a few times, and for it only once.
                p = self.limited(args, 600_000)
                self.assertEqual((p.returncode, p.stdout, p.stderr), (1, out, err))
                p = self.limited(args, 120_000)
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stdout.endswith(out.split(b"\n")[-2] + b"\n"), p.stdout[-200:])
                self.assertRegex(p.stderr, rb"^md5digest: long\.(md5: |names:)1: memory exhausted\n")
        # Whatever step of checking it the memory runs out at: reading, copying, reporting.
        for limit in range(100_000, 400_000, 20_000):
            with self.subTest(limit=limit):
                p = self.limited(["-c", "long.md5"], limit)
                self.assertEqual(p.returncode, 1)
                self.assertTrue(p.stdout.endswith(b"f: OK\n"), p.stdout[-200:])

    def test_a_limited_address_space_is_not_asked_for_heaps_again_and_again(self):
        # Under ulimit -v 128 MiB a heap for another thread does not fit: the C library's
        # reservations for one fail, and must not be made again at each allocation.
        strace = shutil.which("strace")
        if not strace or subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
            self.skipTest("no strace that can trace here")
        if self.limited(["--version"], 131072).returncode != 0:
            self.skipTest("the tool does not start in 128 MB here (a sanitizer build)")
        for d in range(20):
            os.makedirs(self.path(f"tree/d{d}"))
            for i in range(1000):
                open(self.path(f"tree/d{d}/{i}"), "wb").close()
        limit = 131072 * 1024
        p = subprocess.run(
            [strace, "-f", "-c", "-e", "trace=%memory", "-o", self.path("calls"), TOOL, "-j1", "-r",
             "tree"], capture_output=True, timeout=300, cwd=self.dir,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout.count(b"\n"), 20_000)
        with open(self.path("calls")) as f:
            # mmap2 on 32-bit systems
            rows = [line.split() for line in f if line.split()[-1:] in (["mmap"], ["mmap2"])]
        self.assertTrue(rows)
        # % time, seconds, usecs/call, calls, errors, syscall
        failed = sum(int(row[4]) for row in rows if len(row) == 6)
        self.assertLess(failed, 100)

    def test_a_thread_limit_means_one_thread(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run as an unprivileged user, whose threads are limited")
        os.chmod(self.dir, 0o755)
        names = []
        for i in range(5):
            names.append(self.path(f"f{i}"))
            with open(names[-1], "wb") as f:
                f.write(b"x" * i)
        as_nobody = {"user": 65534, "group": 65534, "extra_groups": []}
        # RLIMIT_NPROC counts threads: the shell is one already, so the tool can start none.
        probe = subprocess.run(["bash", "-c", 'ulimit -u 1 && exec "$0" --version', TOOL],
                               capture_output=True, **as_nobody)
        if probe.returncode != 0:
            self.skipTest("the tool cannot run as an unprivileged user under a thread limit "
                          "here (a sanitizer needs threads of its own)")
        p = subprocess.run(["bash", "-c", 'ulimit -u 1 && exec "$0" -j4 "$@"', TOOL] + names,
                           capture_output=True, timeout=60, **as_nobody)
        expected = "".join(f"{md5(b'x' * i)}  {n}\n" for i, n in enumerate(names)).encode()
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, expected, b""))
        p = subprocess.run(["bash", "-c", 'ulimit -u 1 && exec "$0" -c -', TOOL], input=expected,
                           capture_output=True, timeout=60, **as_nobody)
        self.assertEqual(p.stdout, b"".join(n.encode() + b": OK\n" for n in names))

    def test_thousands_of_failing_names(self):
        names = [self.path(f"missing-{i}") for i in range(3000)] + [self.dir]
        p = tool(names)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr.count(b"No such file or directory"), 3000)
        self.assertIn(b"Is a directory", p.stderr)
        if COMPONENT:
            fds = len(os.listdir("/proc/self/fd"))
            obj = ctypes.c_void_p()
            COMPONENT.md5digest_create(ctypes.byref(obj))
            out = ctypes.create_string_buffer(33)
            for name in names:
                self.assertLess(COMPONENT.md5digest_digest_file(obj, name.encode(), out), 0)
            COMPONENT.md5digest_release(obj)
            self.assertEqual(len(os.listdir("/proc/self/fd")), fds)


class DescriptorLimits(unittest.TestCase):
    """--etag under a low descriptor limit, and an open failing with EMFILE: every file is read,
    none waits for ever for a descriptor another holds."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="md5digest-fault-")
        self.data = {}
        # Below the threshold (their MD5s, on the lanes, or read ahead alone) and above it (parts).
        for i in range(16):
            self.data[f"f{i:02}"] = os.urandom(1_100_000 + i)
        for i in range(4):
            self.data[f"fz{i}"] = os.urandom((9 << 20) + i)
        for name, content in self.data.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        self.names = sorted(self.data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    # Descriptors a sanitizer's runtime uses itself, beyond the tool's (see tests/CMakeLists.txt).
    RUNTIME = int(os.environ.get("MD5DIGEST_TEST_RUNTIME_DESCRIPTORS", "0"))

    def run_limited(self, args, limit=None, env=None):
        def low():
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit + self.RUNTIME, resource.getrlimit(
                resource.RLIMIT_NOFILE)[1]))
        try:
            return subprocess.run([TOOL] + args, capture_output=True, timeout=60, cwd=self.dir,
                                  preexec_fn=low if limit else None,
                                  env=None if env is None else {**os.environ, **env})
        except subprocess.TimeoutExpired:
            self.fail(f"{args} hung (descriptor limit {limit}, {env})")

    def expected(self, names):
        return "".join(f"{s3_etag(self.data[n], 8 << 20)}  {n}\n" for n in names).encode()

    def test_low_limit(self):
        listing = self.expected(self.names)
        with open(os.path.join(self.dir, "list"), "wb") as f:
            f.write(listing)
        for names in (self.names[:16], self.names):
            for jobs in ("-j1", "-j4", "-j8"):
                with self.subTest(names=len(names), jobs=jobs):
                    p = self.run_limited([jobs, "--etag"] + names, limit=8)
                    self.assertEqual((p.returncode, p.stdout, p.stderr),
                                     (0, self.expected(names), b""))
        p = self.run_limited(["-c", "--etag", "list"], limit=8)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout, b"".join(n.encode() + b": OK\n" for n in self.names))
        p = self.run_limited(["--audit=list", "--etag", "--quiet"] + self.names, limit=8)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))

    def test_an_open_failing_with_emfile(self):
        shim = os.environ.get("MD5DIGEST_EMFILE_SHIM")
        if not shim:
            self.skipTest("no EMFILE shim (MD5DIGEST_EMFILE_SHIM)")
        # The n-th open of a file named; alone (nothing else open) it is that file's own
        # failure, which md5sum would report too; otherwise it waits for a descriptor.
        for at in (2, 3, 17, 18):
            for args in (["--etag"], ["-j1", "--etag"], ["-j2", "--etag"]):
                with self.subTest(at=at, args=args):
                    env = {"LD_PRELOAD": shim, "MD5DIGEST_EMFILE_PREFIX": "f",
                           "MD5DIGEST_EMFILE_AT": str(at)}
                    p = self.run_limited(args + self.names, env=env)
                    lines = p.stdout.decode().splitlines(keepends=True)
                    expected = self.expected(self.names).decode().splitlines(keepends=True)
                    if p.returncode == 0:
                        self.assertEqual((lines, p.stderr), (expected, b""))
                    else:
                        self.assertEqual(p.returncode, 1)
                        self.assertEqual(len(lines), len(expected) - 1)
                        self.assertTrue(set(lines) < set(expected), lines)
                        self.assertRegex(p.stderr.decode(),
                                         r"^md5digest: f\w+: Too many open files\n$")

    def test_a_failing_fstat_reads_the_file_as_a_stream(self):
        # No size known: its parts are read as they come, the same as the sized file's.
        shim = os.environ.get("MD5DIGEST_EMFILE_SHIM")
        if not shim:
            self.skipTest("no fault shim (MD5DIGEST_EMFILE_SHIM)")
        env = {"LD_PRELOAD": shim, "MD5DIGEST_EMFILE_PREFIX": "f", "MD5DIGEST_FSTAT_FAILS": "1"}
        for names in (["fz0"], ["f00", "fz1"], ["fz2", "f01"]):
            with self.subTest(names=names):
                p = self.run_limited(["--etag"] + names, env=env)
                self.assertEqual((p.returncode, p.stdout, p.stderr),
                                 (0, self.expected(names), b""))


class RingFaults(unittest.TestCase):
    """What the kernel may report to a worker's io_uring and a local disk rarely does: reads cut
    short, interrupted or told to try again, and a read that fails. The tool's test-only seam
    (MD5DIGEST_TEST_RING_FAULTS) reports them; where the tool reads without io_uring (refused,
    or built without it) they do not happen. MD5DIGEST_TEST_EXPECT_RING, when set, says which
    of the two the run is for (1: the rings are used, 0: refused)."""

    # Sizes about 32 KiB chunks and the first read of each file, a page less.
    SIZES = [0, 1, 63, 64, 4095, 4096, 4097, 28671, 28672, 28673, 32767, 32768, 32769, 65536,
             100_000, (1 << 20) + 3]
    # The chunk comes from the machine's L2 and lane count: a whole number of pages from 8 to
    # 32 KiB, so about every page up to there, whichever this machine's is.
    SIZES += [size + d for size in range(8192, 32769, 4096) for d in (-1, 0, 1)]

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="md5digest-ring-")
        self.expected = {}
        for i, size in enumerate(self.SIZES * 3):
            name = os.path.join(self.dir, f"d{i % 4}", f"f{i:03}-{size}")
            os.makedirs(os.path.dirname(name), exist_ok=True)
            data = os.urandom(size)
            with open(name, "wb") as f:
                f.write(data)
            self.expected[name] = md5(data)
        self.lines = "".join(f"{self.expected[n]}  {n}\n" for n in sorted(self.expected))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_with(self, fault, args):
        env = dict(os.environ, MD5DIGEST_TEST_RING_FAULTS=fault)
        return subprocess.run([TOOL] + args, capture_output=True, timeout=300, env=env)

    def test_short_interrupted_and_retried_reads_give_the_same_digests(self):
        # "enfile": an open refused for want of a descriptor while others are held waits for
        # one and is made again.
        for fault in ("short", "eintr", "eagain", "enfile"):
            for jobs in ("-j1", "-j2", "-j8"):
                with self.subTest(fault=fault, jobs=jobs):
                    p = self.run_with(fault, [jobs, "-r", self.dir])
                    self.assertEqual((p.returncode, p.stdout.decode(), p.stderr), (0, self.lines, b""))
                    names = sorted(self.expected)
                    p = self.run_with(fault, [jobs] + names + ["/nonexistent", self.dir])
                    self.assertEqual(p.returncode, 1)
                    self.assertEqual(p.stdout.decode(), self.lines)
                    self.assertEqual(p.stderr.decode(),
                                     "md5digest: /nonexistent: No such file or directory\n"
                                     f"md5digest: {self.dir}: Is a directory\n")

    def test_a_failed_read_is_that_files_error(self):
        p = self.run_with("eio", ["-j1", "-r", self.dir])
        expect = os.environ.get("MD5DIGEST_TEST_EXPECT_RING")
        if p.returncode == 0:
            self.assertEqual(p.stdout.decode(), self.lines)
            if expect == "1":
                self.fail("the tool read without io_uring where it should have used it")
            self.skipTest("the tool reads without io_uring here")
        if expect == "0":
            self.fail("io_uring was used where it was refused")
        self.assertEqual(p.returncode, 1)
        err = p.stderr.decode()
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("md5digest: ") and err.endswith(": Input/output error\n"), err)
        failed = err[len("md5digest: "):-len(": Input/output error\n")]
        self.assertIn(failed, self.expected)
        self.assertEqual(p.stdout.decode(),
                         "".join(f"{self.expected[n]}  {n}\n" for n in sorted(self.expected)
                                 if n != failed))


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        COMPONENT = ctypes.CDLL(os.path.abspath(sys.argv.pop(1)))
        COMPONENT.md5digest_create.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        COMPONENT.md5digest_release.argtypes = [ctypes.c_void_p]
        COMPONENT.md5digest_digest_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                                    ctypes.c_char_p]
    unittest.main()
