#!/usr/bin/env python3
"""Table-driven tests of the md5digest tool, with md5sum (where installed) and hashlib as oracles.

Usage: tool_test.py PATH/TO/md5digest
"""
import hashlib
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TOOL = None
MD5SUM = shutil.which("md5sum")


def md5(data: bytes) -> str:
    return hashlib.md5(data).hexdigest().upper()


ABC = md5(b"abc")
EMPTY = md5(b"")

# Files every case starts with, in its own directory.
FILES = {
    "a": b"abc",
    "empty": b"",
    "b\\c": b"x",
    "n\nl": b"y",
    "c\rr": b"z",
    " lead": b"space",
    "dir/one": b"1",
    "dir/sub/two": b"22",
    "dir/Zed": b"Z",
}


def run(args, stdin=b"", cwd=None, tool=None, env=None):
    tool = tool or TOOL
    # argv[0] without a directory, as messages name the program by it
    p = subprocess.run([os.path.basename(tool)] + args, executable=tool, input=stdin, cwd=cwd,
                       capture_output=True, timeout=120,
                       env=None if env is None else {**os.environ, **env})
    return p.returncode, p.stdout, p.stderr


def read_within(stream, size, seconds=20):
    """Reads exactly size bytes from a pipe, or what has come when the time is up."""
    data = b""
    deadline = time.monotonic() + seconds
    while len(data) < size:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        piece = os.read(stream.fileno(), size - len(data))
        if not piece:
            break
        data += piece
    return data


class Tool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="md5digest-tool-")
        for name, data in FILES.items():
            path = os.path.join(self.dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def check(self, args, out=None, err=None, rc=0, stdin=b"", oracle=False, env=None):
        """Runs the tool; out and err are exact bytes, or a list of substrings of err.

        oracle: True to run md5sum with the same arguments and expect the same results (digits
        in upper case), or the arguments to give md5sum instead."""
        code, stdout, stderr = run(args, stdin, self.dir, env=env)
        detail = f"args {args!r}\nstdout {stdout!r}\nstderr {stderr!r}"
        if rc is not None:
            self.assertEqual(code, rc, detail)
        if out is not None:
            self.assertEqual(stdout, out, detail)
        if isinstance(err, bytes):
            self.assertEqual(stderr, err, detail)
        elif err is not None:
            for piece in err:
                self.assertIn(piece, stderr, detail)
        if oracle and MD5SUM:
            m_args = args if oracle is True else oracle
            m_code, m_out, m_err = run(m_args, stdin, self.dir, tool=MD5SUM, env=env)
            self.assertEqual(code, m_code, f"md5sum disagrees on the exit code\n{detail}")
            self.assertEqual(stdout.lower(), m_out.lower(), f"md5sum disagrees\n{detail}")
            self.assertEqual(stderr.replace(b"md5digest", b"md5sum"), m_err, detail)
        return stdout, stderr

    def test_digest_formats(self):
        cases = [
            (["a"], f"{ABC}  a\n"),
            (["-b", "a"], f"{ABC} *a\n"),
            (["--tag", "a"], f"MD5 (a) = {ABC}\n"),
            (["--lower", "a"], f"{ABC.lower()}  a\n", ["a"]),
            (["a", "empty"], f"{ABC}  a\n{EMPTY}  empty\n"),
            (["b\\c"], f"\\{md5(b'x')}  b\\\\c\n"),
            (["n\nl"], f"\\{md5(b'y')}  n\\nl\n"),
            (["c\rr"], f"\\{md5(b'z')}  c\\rr\n"),
            (["--tag", "b\\c"], f"\\MD5 (b\\\\c) = {md5(b'x')}\n"),
            (["-z", "b\\c", "a"], f"{md5(b'x')}  b\\c\0{ABC}  a\0"),
            (["--", "-b"], None),  # a file named -b: an error, not the option
            ([" lead"], f"{md5(b'space')}   lead\n"),
        ]
        for args, out, *oracle in cases:
            with self.subTest(args=args):
                if out is None:
                    self.check(args, rc=1, err=[b"-b: No such file or directory"], oracle=True)
                else:
                    self.check(args, out.encode(), b"", oracle=oracle[0] if oracle else True)

    def test_standard_input(self):
        for args in ([], ["-"], ["--tag", "-"]):
            with self.subTest(args=args):
                self.check(args, stdin=b"abc", oracle=True)
        self.check([], f"{ABC}  -\n".encode(), stdin=b"abc")
        big = os.urandom(3_000_000)
        self.check(["-"], f"{md5(big)}  -\n".encode(), stdin=big)

    def test_rfc_1321_messages_on_standard_input(self):
        for message in [b"", b"a", b"abc", b"message digest", b"abcdefghijklmnopqrstuvwxyz",
                        b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                        b"1234567890" * 8]:
            with self.subTest(message=message):
                self.check([], f"{md5(message)}  -\n".encode(), b"", stdin=message, oracle=True)

    def test_standard_input_named_again_is_at_its_end(self):
        data = os.urandom(3_000_000)
        for args in (["-", "-", "-"], ["a", "-", "empty", "-"], ["-j1", "-", "-"]):
            with self.subTest(args=args):
                out, _ = self.check(args, stdin=data, oracle=[a for a in args if a != "-j1"])
                digests = [line.split()[0].decode() for line in out.splitlines()
                           if line.endswith(b"  -")]
                self.assertEqual(digests, [md5(data)] + [EMPTY] * (len(digests) - 1))

    def test_errors_go_on_to_the_next_name(self):
        out, err = self.check(["missing", "a", "dir"], rc=1, oracle=True)
        self.assertEqual(out, f"{ABC}  a\n".encode())
        self.assertEqual(err, b"md5digest: missing: No such file or directory\n"
                              b"md5digest: dir: Is a directory\n")

    def test_usage_errors_exit_1(self):
        cases = [
            (["--bogus"], b"unrecognized option '--bogus'", True),
            (["-q"], b"invalid option -- 'q'", True),
            (["--quiet=1"], b"doesn't allow an argument", True),
            (["--st"], b"is ambiguous", False),  # md5sum has no --string among the choices
            (["-j"], b"option requires an argument -- 'j'", False),
            (["-j", "0", "a"], b"invalid number of jobs", False),
            (["--jobs=x", "a"], b"invalid number of jobs", False),
            (["-c", "--json"], b"meaningless when verifying", False),
            (["--json", "--tag", "a"], b"cannot be combined", False),
        ]
        for args, message, oracle in cases:
            with self.subTest(args=args):
                self.check(args, b"", [message, b"Try 'md5digest --help'"], rc=1, oracle=oracle)

    def test_option_combinations_as_md5sum_takes_them(self):
        refused = [
            ["--tag", "--text", "a"], ["-z", "--tag", "--text", "-c", "x"],
            ["--tag", "-c", "x"], ["-t", "-c", "x"], ["-b", "-c", "x"], ["-c", "-z", "x"],
            ["--quiet", "a"], ["--status", "a"], ["--strict", "a"], ["-w", "a"],
            ["--ignore-missing", "a"], ["--status", "--warn", "a"], ["--warn", "--status", "a"],
            ["--quiet", "--ignore-missing", "a"],
        ]
        for args in refused:
            with self.subTest(args=args):
                self.check(args, b"", [b"Try 'md5digest --help'"], rc=1, oracle=True)
        for args in (["--text", "--tag", "a"], ["--tag", "-b", "a"], ["-b", "--tag", "a"]):
            with self.subTest(args=args):
                self.check(args, f"MD5 (a) = {ABC}\n".encode(), b"", oracle=True)

    def test_posixly_correct_ends_options_at_the_first_operand(self):
        env = {"POSIXLY_CORRECT": "1"}
        self.check(["a", "-b", "--", "empty"], f"{ABC}  a\n{EMPTY}  empty\n".encode(),
                   [b"-b: No such file", b"--: No such file"], rc=1, env=env, oracle=True)
        self.check(["-b", "a"], f"{ABC} *a\n".encode(), b"", env=env, oracle=True)
        self.check(["a", "-b"], f"{ABC} *a\n".encode(), b"", oracle=True)

    def test_help_and_version(self):
        out, _ = self.check(["--help"])
        self.assertIn(b"Usage: md5digest", out)
        self.assertIn(b"Windows-1252", out)
        self.assertIn(b"digits are\nin upper case unless --lower", out)
        self.assertIn(b"1 if any failed or\nfor bad usage", out)
        out, _ = self.check(["--version"])
        self.assertRegex(out, rb"^md5digest \d+\.\d+\.\d+\n$")
        out, _ = self.check(["-x"])
        self.assertIn(b"7 of 7 passed", out)

    def test_strings(self):
        cases = [
            ("abc", ABC),
            ("", EMPTY),
            ("café", md5("café".encode("cp1252"))),
            ("€‚ƒ", md5("€‚ƒ".encode("cp1252"))),
        ]
        for text, digest in cases:
            with self.subTest(text=text):
                self.check(["-s", text], f'{digest}  "{text}"\n'.encode())
        self.check(["--string=abc", "--tag", "a"], f'MD5 ("abc") = {ABC}\nMD5 (a) = {ABC}\n'.encode())
        self.check(["a", "-s", "abc", "empty"], f'{ABC}  a\n{ABC}  "abc"\n{EMPTY}  empty\n'.encode())
        self.check(["-s", "中文"], b"", [b"U+4E2D at position 1", b"overflow"], rc=1)
        self.check(["-s", "x" * 32768], b"", [b"32768 characters"], rc=1)
        p = subprocess.run([TOOL, b"-s", b"\xff"], capture_output=True)
        self.assertEqual(p.returncode, 1)
        self.assertIn(b"not valid UTF-8", p.stderr)

    def test_recursive_walks_in_sorted_order(self):
        expected = "".join(f"{md5(FILES[n])}  {n}\n" for n in ["dir/Zed", "dir/one", "dir/sub/two"])
        self.check(["-r", "dir"], expected.encode())
        self.check(["-r", "dir", "a"], (expected + f"{ABC}  a\n").encode())
        self.check(["dir"], b"", [b"dir: Is a directory"], rc=1)

    def test_recursive_follows_links_to_files_only(self):
        os.symlink("sub", os.path.join(self.dir, "dir", "link-dir"))
        os.symlink("one", os.path.join(self.dir, "dir", "link-file"))
        os.symlink("nowhere", os.path.join(self.dir, "dir", "link-broken"))
        locked = os.path.join(self.dir, "dir", "locked")
        os.mkdir(locked, 0)
        names = ["dir/Zed", "dir/link-file", "dir/one", "dir/sub/two"]
        expected = "".join(f"{md5(FILES[n.replace('link-file', 'one')])}  {n}\n" for n in names)
        try:
            stdout, stderr = self.check(["-r", "dir"], rc=1)
        finally:
            os.chmod(locked, 0o755)
        self.assertEqual(stdout, expected.encode())
        self.assertIn(b"dir/link-broken: No such file or directory", stderr)
        if os.geteuid() != 0:  # root lists any directory
            self.assertIn(b"dir/locked: Permission denied", stderr)

    def test_jobs_keep_input_order(self):
        names = []
        for i in range(60):
            name = f"f{i:02}"
            # Big files first, so that later small ones finish first.
            self.write(name, os.urandom(2_000_000 if i % 10 == 0 else 100 + i))
            names.append(name)
        serial, _ = self.check(["-j1"] + names, oracle=names)
        for jobs in ("2", "4", "16"):
            with self.subTest(jobs=jobs):
                self.check(["-j", jobs] + names, serial)

    def test_each_line_goes_out_as_soon_as_it_is_known(self):
        # The FIFO holds the third name up: the first two lines must be out by then, and a
        # run killed meanwhile keeps them.
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        expected = f"{ABC}  a\n{EMPTY}  empty\n".encode()
        # One worker too: the files it hashes together with the FIFO are not held up by it.
        for args in (["a", "empty", "fifo"], ["-c", "list"], ["-j1", "a", "empty", "fifo"],
                     ["-j1", "-c", "list"]):
            with self.subTest(args=args):
                self.write("list", f"{ABC}  a\n{EMPTY}  empty\n{EMPTY}  fifo\n".encode())
                want = expected if "-c" not in args else b"a: OK\nempty: OK\n"
                p = subprocess.Popen([TOOL] + args, cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                try:
                    self.assertEqual(read_within(p.stdout, len(want)), want)
                    p.send_signal(signal.SIGTERM)
                    out, _ = p.communicate(timeout=20)
                finally:
                    p.kill()
                    p.wait()
                self.assertEqual(out, b"")
                self.assertEqual(p.returncode, -signal.SIGTERM)

    def test_parallel_runs_appending_to_one_file_keep_lines_whole(self):
        # As xargs -P does: several runs write to one file at once, each more than a buffer
        # of 64 KiB; no line may be cut.
        names = []
        for i in range(2000):
            name = f"{i:04}-" + "n" * 200
            self.write(name, name.encode())
            names.append(name)
        script = "ls | grep -- -n | xargs -P 4 -n 500 \"$0\" >> all.md5"
        subprocess.run(["sh", "-c", script, TOOL], cwd=self.dir, check=True, timeout=120)
        with open(os.path.join(self.dir, "all.md5"), "rb") as f:
            lines = sorted(f.read().splitlines())
        self.assertEqual(lines, sorted(f"{md5(n.encode())}  {n}".encode() for n in names))

    def test_check_reports_a_list_as_it_arrives(self):
        p = subprocess.Popen([TOOL, "-c", "-"], cwd=self.dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for name, digest in (("a", ABC), ("empty", EMPTY), ("a", EMPTY)):
                p.stdin.write(f"{digest}  {name}\n".encode())
                p.stdin.flush()
                want = f"{name}: {'OK' if digest == md5(FILES[name]) else 'FAILED'}\n".encode()
                self.assertEqual(read_within(p.stdout, len(want)), want)
            p.stdin.close()
            p.wait(timeout=20)
            out, err = p.stdout.read(), p.stderr.read()
        finally:
            p.kill()
            p.wait()
        self.assertEqual(out, b"")
        self.assertEqual(err, b"md5digest: WARNING: 1 computed checksum did NOT match\n")
        self.assertEqual(p.returncode, 1)

    def test_write_and_read_errors(self):
        with open("/dev/full", "wb") as full:
            p = subprocess.run([TOOL, "a"], cwd=self.dir, stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"md5digest: write error: No space left on device\n")
        self.check(["-c", "dir"], b"", b"md5digest: dir: Is a directory\n", rc=1)
        self.check(["-c", "a", "dir"], b"", [b"a: no properly formatted", b"dir: Is a directory"],
                   rc=1)

    def test_json(self):
        out, _ = self.check(["--json", "a", "missing", "n\nl", "-s", "abc"], rc=1)
        lines = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual(lines[0], {"name": "a", "size": 3, "md5": ABC})
        self.assertEqual(lines[1], {"name": "missing", "error": "No such file or directory"})
        self.assertEqual(lines[2], {"name": "n\nl", "size": 1, "md5": md5(b"y")})
        self.assertEqual(lines[3], {"string": "abc", "md5": ABC})

    def test_check_mode(self):
        self.write("good.md5", f"{ABC}  a\n{ABC.lower()} *a\nMD5 (a) = {ABC}\nMD5(a)= {ABC.lower()}\n"
                               f"{ABC}  a\r\n\\{md5(b'y')}  n\\nl\n# comment\n\n".encode())
        self.check(["-c", "good.md5"], b"a: OK\n" * 5 + b"\\n\\nl: OK\n", b"", oracle=True)
        self.check(["-c", "--quiet", "good.md5"], b"", b"", oracle=True)
        self.check(["-c", "-"], b"a: OK\n", b"", stdin=f"{ABC}  a\n".encode(), oracle=True)

        self.write("bad.md5", f"{EMPTY}  a\n{ABC}  missing\nnot a line\n{ABC}  a\n".encode())
        for extra in ([], ["--quiet"], ["--status"], ["-w"], ["--strict"], ["--ignore-missing"]):
            with self.subTest(extra=extra):
                self.check(["-c"] + extra + ["bad.md5"], rc=1, oracle=True)
        out, err = self.check(["-c", "-w", "bad.md5"], rc=1)
        self.assertEqual(out, b"a: FAILED\nmissing: FAILED open or read\na: OK\n")
        self.assertEqual(err, b"md5digest: missing: No such file or directory\n"
                              b"md5digest: bad.md5: 3: improperly formatted MD5 checksum line\n"
                              b"md5digest: WARNING: 1 line is improperly formatted\n"
                              b"md5digest: WARNING: 1 listed file could not be read\n"
                              b"md5digest: WARNING: 1 computed checksum did NOT match\n")
        self.check(["-c", "--status", "bad.md5"], b"", None, rc=1)

        self.write("strict.md5", f"junk\n{ABC}  a\n".encode())
        self.check(["-c", "strict.md5"], b"a: OK\n", rc=0, oracle=True)
        self.check(["-c", "--strict", "strict.md5"], b"a: OK\n", rc=1, oracle=True)

        self.write("none.md5", b"junk\n")
        self.check(["-c", "none.md5"], b"", [b"none.md5: no properly formatted checksum lines found"],
                   rc=1, oracle=True)
        self.write("gone.md5", f"{ABC}  gone\n".encode())
        self.check(["-c", "--ignore-missing", "gone.md5"], b"", [b"gone.md5: no file was verified"],
                   rc=1, oracle=True)
        self.check(["-c", "nolist.md5"], b"", [b"nolist.md5: No such file or directory"], rc=1,
                   oracle=True)

    def test_check_quiet_status_and_warn_the_last_wins(self):
        self.write("w.md5", f"junk\n{ABC}  a\n{ABC}0  a\n{EMPTY}  a\n".encode())
        for flags in (["--status", "--warn"], ["--warn", "--status"], ["--warn", "--quiet"],
                      ["--quiet", "--warn"], ["--status", "--quiet"], ["--quiet", "--status"]):
            with self.subTest(flags=flags):
                self.check(["-c"] + flags + ["w.md5"], rc=1, oracle=True)

    def test_check_parses_lines_as_md5sum_does(self):
        cases = [
            "   \n{D}  a\n",            # blanks only: improperly formatted
            "\t\n{D}  a\n",
            "  # comment\n{D}  a\n",   # a comment only at the start of the line
            "#comment\n\n\r\n{D}  a\n",
            "MD5 (a)  =  {D}\n",
            "MD5 (a)\t=\t{D}\n",
            "MD5 (a)={D}\n",
            "\tMD5 (a) = {D}\n",
            "MD5  (a) = {D}\n",
            "MD5\t(a) = {D}\n",
            "MD5 (a) = {D}  \n",
            "MD5 () = {D}\n",           # an entry with an empty name
            "MD5 (a) = {D}\r\n{D}  a\r\n",
            "{D}  a \n",                # the trailing blank belongs to the name
            "\\{D}  a\\n\n",
            "{D}  a",                    # no newline at the end
        ]
        for text in cases:
            with self.subTest(text=text):
                self.write("p.md5", text.format(D=ABC).encode())
                self.check(["-c", "--strict", "-w", "p.md5"], rc=None, oracle=True)

    def test_check_list_on_standard_input_cannot_name_it(self):
        listing = f"{ABC}  a\n{EMPTY}  -\n".encode()
        out, err = self.check(["-c", "-w", "-"], stdin=listing, oracle=True)
        self.assertEqual(out, b"a: OK\n")
        self.assertIn(b"'standard input': 2: improperly formatted", err)
        # From a list in a file, "-" is standard input.
        self.write("stdin.md5", f"{ABC}  -\n".encode())
        self.check(["-c", "stdin.md5"], b"-: OK\n", b"", stdin=b"abc", oracle=True)

    def test_check_never_reads_a_name_holding_nul(self):
        # A list written with -z holds NUL-terminated records: read as one line, it is
        # improperly formatted, whatever the files hold now.
        listing, _ = self.check(["-z", "a", "empty"])
        self.write("a", b"changed")
        self.write("zero.md5", listing)
        self.check(["-c", "-w", "zero.md5"], b"",
                   [b"zero.md5: 1: improperly formatted", b"no properly formatted"], rc=1)
        for line in (f"{ABC}  empty\0a\n", f"\\{ABC}  empty\\n\0a\n", f"MD5 (empty\0a) = {ABC}\n"):
            with self.subTest(line=line):
                self.write("nul.md5", line.encode())
                self.check(["-c", "--strict", "nul.md5"], b"", [b"no properly formatted"], rc=1)
        self.check(["-c", "-z", "zero.md5"], b"",
                   [b"the --zero option is not supported when verifying checksums"], rc=1,
                   oracle=True)

    def test_check_ignore_missing(self):
        self.write("gone.md5", f"{ABC}  gone\n".encode())
        self.check(["-c", "--ignore-missing", "--status", "gone.md5"], b"", b"", rc=1, oracle=True)
        # A file that was read but did not match verifies nothing either.
        self.write("mismatch.md5", f"{EMPTY}  a\n{ABC}  gone\n".encode())
        self.check(["-c", "--ignore-missing", "mismatch.md5"], rc=1, oracle=True)
        self.check(["-c", "--ignore-missing", "gone.md5", "gone.md5"], rc=1, oracle=True)

    def test_check_mode_markers_are_decided_once_for_all_lists(self):
        self.write("plain.md5", f"{ABC} a\n".encode())
        self.write("marked.md5", f"{ABC}  a\n".encode())
        self.check(["-c", "plain.md5", "marked.md5"], rc=1, oracle=True)
        self.check(["-c", "marked.md5", "plain.md5"], rc=1, oracle=True)

    def test_check_reads_what_the_tool_and_md5sum_write(self):
        names = ["a", "empty", "b\\c", "n\nl", "c\rr", " lead"]
        for flags in ([], ["-b"], ["--tag"], ["--lower"]):
            with self.subTest(flags=flags):
                listing, _ = self.check(flags + names)
                self.write("list", listing)
                out, _ = self.check(["-c", "list"], oracle=True)
                self.assertEqual(out.count(b": OK\n"), len(names))
        if MD5SUM:
            _, listing, _ = run(names, cwd=self.dir, tool=MD5SUM)
            self.write("list", listing)
            self.check(["-c", "list"], oracle=True)

    def test_bsd_lines_round_trip_names_with_parentheses(self):
        names = ["(p)", "x) = y", "a (b) c", "n\n)l"]
        for i, name in enumerate(names):
            self.write(name, bytes([i]))
        listing, _ = self.check(["--tag"] + names, oracle=True)
        self.write("tag.md5", listing)
        out, _ = self.check(["-c", "tag.md5"], oracle=True)
        self.assertEqual(out.count(b": OK\n"), len(names))

    def test_check_lists_without_mode_markers(self):
        # "DIGEST NAME" lists are read too, but not mixed with the marked form.
        self.write("plain.md5", f"{ABC} a\n{ABC}\ta\n{ABC}  a\n".encode())
        self.check(["-c", "-w", "plain.md5"], rc=1, oracle=True)
        self.write("mixed.md5", f"{ABC}  a\n{ABC} a\n".encode())
        self.check(["-c", "-w", "mixed.md5"], b"a: OK\n", [b"2: improperly formatted"], oracle=True)


def s3_etag(data: bytes, part: int) -> str:
    """The ETag S3 gives an upload of data in parts of part bytes, as the AWS CLI sizes them."""
    if len(data) < part:
        return md5(data)
    while -(-len(data) // part) > 10000:
        part *= 2
    parts = [hashlib.md5(data[i:i + part]).digest() for i in range(0, len(data), part)]
    return f"{md5(b''.join(parts))}-{len(parts)}"


class BeyondMd5sum(unittest.TestCase):
    """--etag, --files-from and --audit, which md5sum does not have."""

    setUp = Tool.setUp
    tearDown = Tool.tearDown
    write = Tool.write
    check = Tool.check

    def test_etag_lines_at_part_boundaries(self):
        sizes = {"p0": 0, "p1": 1023, "p2": 1024, "p3": 1025, "p4": 5 * 1024, "p5": 40 * 1024 + 9}
        data = {name: os.urandom(size) for name, size in sizes.items()}
        for name, content in data.items():
            self.write(name, content)
        names = list(data)
        expected = "".join(f"{s3_etag(data[n], 1024)}  {n}\n" for n in names).encode()
        for size in ("1024", "1K", "1KiB"):
            with self.subTest(size=size):
                self.check([f"--etag={size}"] + names, expected, b"")
        self.check(["--etag=1K", "--lower"] + names, expected.lower(), b"")
        out, _ = self.check(["--etag=1K", "--json", "p3"])
        self.assertEqual(json.loads(out)["etag"], s3_etag(data["p3"], 1024))
        self.check(["--etag=1K", "-"], f"{s3_etag(data['p5'], 1024)}  -\n".encode(), b"",
                   stdin=data["p5"])
        # A FIFO has no size beforehand: its parts are read as they come.
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(data["p5"])

        writer = threading.Thread(target=feed)
        writer.start()
        self.check(["--etag=1K", "fifo"], f"{s3_etag(data['p5'], 1024)}  fifo\n".encode(), b"")
        writer.join()
        # The default: 8 MiB parts, and a file of less is its MD5.
        self.check(["--etag", "p5"], f"{md5(data['p5'])}  p5\n".encode(), b"")

        self.write("etags", expected.lower())
        self.check(["-c", "--etag=1K", "etags"],
                   "".join(f"{n}: OK\n" for n in names).encode(), b"")
        self.write("p4", data["p4"][:-1] + b"!")
        self.check(["-c", "--etag=1K", "--quiet", "etags"], b"p4: FAILED\n",
                   b"md5digest: WARNING: 1 computed checksum did NOT match\n", rc=1)
        # Another part size gives other ETags; a plain check takes "-N" for no digest.
        self.check(["-c", "--etag=2K", "--quiet", "etags"], rc=1,
                   err=[b"WARNING: 4 computed checksums did NOT match"])
        self.check(["-c", "etags"], b"p0: OK\np1: OK\n", [b"WARNING: 4 lines are improperly formatted"])

    def test_etag_misuse(self):
        for args, message in [
            (["--etag=0", "a"], b"invalid part size: '0'"),
            (["--etag=", "a"], b"invalid part size: ''"),
            (["--etag=1X", "a"], b"invalid part size: '1X'"),
            (["--etag=-1", "a"], b"invalid part size: '-1'"),
            (["--etag=17179869184G", "a"], b"invalid part size: '17179869184G'"),
            (["--etag", "--tag", "a"], b"--etag option cannot be combined with --tag"),
            (["--etag", "-s", "x"], b"--etag option cannot be combined with --string"),
        ]:
            with self.subTest(args=args):
                self.check(args, b"", [message, b"Try 'md5digest --help'"], rc=1)

    def test_files_from(self):
        a, empty = f"{ABC}  a\n", f"{EMPTY}  empty\n"
        self.write("zlist", b"a\0n\nl\0")
        cases = [
            (["--files-from=-"], b"a\nempty\n", a + empty, b"", 0),
            (["--files-from=-"], b"a\nempty", a + empty, b"", 0),  # no newline at the end
            (["--files0-from=zlist"], b"", f"{ABC}  a\n\\{md5(b'y')}  n\\nl\n", b"", 0),
            (["--files-from=-"], b"a\n\nempty\n", a + empty,
             b"md5digest: -:2: invalid zero-length file name\n", 1),
            (["--files0-from=-"], b"a\0-\0", a,
             b"md5digest: -:2: when reading file names from standard input, no file name of "
             b"'-' allowed\n", 1),
            (["--files-from=-"], b" lead\nnope\n", f"{md5(b'space')}   lead\n",
             b"md5digest: nope: No such file or directory\n", 1),
            (["--files-from=-", "-r"], b"dir\n",
             f"{md5(b'Z')}  dir/Zed\n{md5(b'1')}  dir/one\n{md5(b'22')}  dir/sub/two\n", b"", 0),
            (["--files-from=-", "--json"], b"a\n",
             '{"name":"a","size":3,"md5":"' + ABC + '"}\n', b"", 0),
            (["--files-from=nope"], b"", "",
             b"md5digest: cannot open nope for reading: No such file or directory\n", 1),
        ]
        for args, stdin, out, err, rc in cases:
            with self.subTest(args=args, stdin=stdin):
                self.check(args, out.encode(), err, rc=rc, stdin=stdin)
        for option in ("--files0-from", "--files-from"):
            with self.subTest(option=option):
                self.check([f"{option}=-", "a"], b"",
                           f"md5digest: extra operand 'a'\nfile operands cannot be combined with "
                           f"{option}\nTry 'md5digest --help' for more information.\n".encode(),
                           rc=1)
        self.check(["-c", "--files-from=-"], b"",
                   [b"the --files-from option is meaningless when verifying checksums"], rc=1)

    def test_files_from_a_pipe_is_digested_as_it_arrives(self):
        p = subprocess.Popen([TOOL, "--files0-from=-"], cwd=self.dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            p.stdin.write(b"a\0")
            p.stdin.flush()
            line = f"{ABC}  a\n".encode()
            self.assertEqual(read_within(p.stdout, len(line)), line)
            p.stdin.write(b"empty\0")
            p.stdin.close()
            self.assertEqual(p.stdout.read(), f"{EMPTY}  empty\n".encode())
            self.assertEqual(p.wait(timeout=20), 0)
        finally:
            p.kill()
            p.wait()
            p.stdout.close()
            p.stderr.close()

    def audit(self, args, out, err=b"", rc=1):
        return self.check(["--audit=list"] + args, out.encode(), err, rc=rc)

    def test_audit(self):
        for name, data in {"t/a": b"1", "t/b": b"2", "t/c": b"3", "t/d": b"4"}.items():
            os.makedirs(os.path.join(self.dir, "t"), exist_ok=True)
            self.write(name, data)
        listing, _ = self.check(["-r", "t"])
        self.write("list", listing)
        self.audit(["t"], "t/a: OK\nt/b: OK\nt/c: OK\nt/d: OK\n", rc=0)
        self.audit(["t", "--quiet"], "", rc=0)

        self.write("t/a", b"changed")
        os.rename(os.path.join(self.dir, "t/b"), os.path.join(self.dir, "t/b2"))
        os.remove(os.path.join(self.dir, "t/c"))
        self.write("t/e", b"new")
        self.write("t/d2", b"4")  # a copy of t/d, which is still there: new, not moved
        summary = (b"md5digest: WARNING: 1 computed checksum did NOT match\n"
                   b"md5digest: WARNING: 2 files are NEW\n"
                   b"md5digest: WARNING: 1 file was MOVED\n"
                   b"md5digest: WARNING: 1 listed file is MISSING\n")
        self.audit(["t"], "t/a: FAILED\nt/b2: MOVED from t/b\nt/d: OK\nt/d2: NEW\nt/e: NEW\n"
                   "t/c: MISSING\n", summary)
        self.audit(["t", "--quiet"], "t/a: FAILED\nt/b2: MOVED from t/b\nt/d2: NEW\nt/e: NEW\n"
                   "t/c: MISSING\n", summary)
        self.audit(["t", "--status"], "", b"")
        out, _ = self.check(["--audit=list", "--json", "t"], rc=1)
        self.assertEqual([json.loads(line) for line in out.splitlines()], [
            {"name": "t/a", "status": "FAILED"},
            {"name": "t/b2", "status": "MOVED", "from": "t/b"},
            {"name": "t/d", "status": "OK"},
            {"name": "t/d2", "status": "NEW"},
            {"name": "t/e", "status": "NEW"},
            {"name": "t/c", "status": "MISSING"},
        ])
        # Names are compared as -r prints them: with no operand the walk of "." gives "./t/a".
        out, _ = self.check(["--audit=list", "--quiet"], rc=1)
        self.assertIn(b"./t/d: NEW\n", out)
        self.assertTrue(out.endswith(b"t/a: MISSING\nt/c: MISSING\nt/d: MISSING\n"), out)
        # Listed names outside the operands are missing; names may come from a list.
        self.check(["--audit=list", "--files-from=-", "--quiet"],
                   b"t/e: NEW\nt/a: MISSING\nt/b: MISSING\nt/c: MISSING\n", rc=1,
                   stdin=b"t/d\nt/e\n")

    def test_audit_errors(self):
        self.write("list", f"{ABC}  a\n".encode())
        self.check(["--audit=nope", "a"], b"", b"md5digest: nope: No such file or directory\n",
                   rc=1)
        self.write("bad", b"not a list\n")
        self.check(["--audit=bad", "a"], b"",
                   b"md5digest: bad: no properly formatted checksum lines found\n", rc=1)
        self.check(["--audit=list", "a", "nope"], b"a: OK\nnope: FAILED open or read\n",
                   [b"nope: No such file or directory",
                    b"WARNING: 1 file could not be read"], rc=1)
        for args, message in [
            (["-c"], b"the --audit option cannot be combined with --check"),
            (["--tag"], b"the --tag option is meaningless in an audit"),
            (["-z"], b"the --zero option is meaningless in an audit"),
            (["-s", "x"], b"the --string option is meaningless in an audit"),
            (["--etag"], b"the --etag option cannot be combined with --audit"),
        ]:
            with self.subTest(args=args):
                self.check(["--audit=list"] + args, b"", [message], rc=1)


class LargeFile(unittest.TestCase):
    """A sparse file of more than 4 GiB, past every 32-bit length."""

    def test_above_4_gib(self):
        if os.environ.get("MD5DIGEST_SKIP_LARGE"):
            self.skipTest("MD5DIGEST_SKIP_LARGE is set")
        with tempfile.TemporaryDirectory(prefix="md5digest-large-") as d:
            path = os.path.join(d, "big")
            with open(path, "wb") as f:
                f.write(b"head")
                f.seek((4 << 30) + 12345)
                f.write(b"tail")
            code, out, err = run([path])
            self.assertEqual(code, 0, err)
            digest = out.split()[0].decode()
            if MD5SUM:
                expected = subprocess.run([MD5SUM, path], capture_output=True).stdout.split()[0]
            else:
                h = hashlib.md5()
                with open(path, "rb") as f:
                    for chunk in iter(lambda: f.read(1 << 20), b""):
                        h.update(chunk)
                expected = h.hexdigest().encode()
            self.assertEqual(digest.lower(), expected.decode().lower())


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
