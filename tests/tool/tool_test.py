#!/usr/bin/env python3
"""Table-driven tests of the md5digest tool, with md5sum (where installed) and hashlib as oracles.

Usage: tool_test.py PATH/TO/md5digest
"""
import base64
import hashlib
import json
import locale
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracles import md5, s3_etag  # noqa: E402

TOOL = None
MD5SUM = shutil.which("md5sum")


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


def run_stdin_closed(args, cwd, tool=None):
    """Runs the tool (or md5sum) with descriptor 0 closed, as `<&-` does."""
    def close_stdin():
        try:
            os.close(0)
        except OSError:
            pass
    p = subprocess.run([os.path.basename(tool or TOOL)] + args, executable=tool or TOOL,
                       stdin=None, cwd=cwd, capture_output=True, timeout=60,
                       preexec_fn=close_stdin)
    return p.returncode, p.stdout, p.stderr


def run_on_terminal(args, typed, cwd, tool=None):
    """Runs the tool (or md5sum) with a pseudo-terminal as standard input, typed into it at
    once; None if it is still waiting for input after 20 seconds."""
    try:
        master, slave = os.openpty()
    except OSError as e:
        raise unittest.SkipTest(f"no pseudo-terminal: {e}")
    p = subprocess.Popen([tool or TOOL] + args, stdin=slave, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, cwd=cwd)
    os.close(slave)
    try:
        os.write(master, typed)
        # The terminal stays open meanwhile: closing it would end the input by itself.
        out, err = p.communicate(timeout=20)
        return p.returncode, out, err
    except subprocess.TimeoutExpired:
        return None
    finally:
        p.kill()
        p.wait()
        os.close(master)


def run_stderr_to(args, stderr, cwd, tool=None):
    """Runs the tool (or md5sum) with standard error on /dev/full, or closed (stderr=None)."""
    tool = tool or TOOL
    if stderr is None:
        p = subprocess.run(["sh", "-c", '"$0" "$@" 2>&-', tool] + args, cwd=cwd,
                           stdout=subprocess.PIPE, timeout=60)
    else:
        with open(stderr, "wb") as f:
            p = subprocess.run([tool] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=f,
                               timeout=60)
    return p.returncode, p.stdout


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

    def test_closed_standard_input_is_no_file(self):
        # Descriptor 0 closed: no file the tool opens may take its place, so the files around
        # "-" are read right every time, "-" fails to read, and a name that would open
        # descriptor 0 names no file (in -c too, where it would read the list itself).
        big = os.urandom(3_000_000)
        self.write("big", big)
        self.write("stdin.md5", f"{EMPTY}  /dev/stdin\n".encode())
        self.write("fd.md5", f"{ABC}  a\n{EMPTY}  /dev/fd/0\n".encode())
        self.write("dash.md5", f"{EMPTY}  -\n".encode())
        bad_fd = b"md5digest: -: Bad file descriptor\n"
        at_end = b"md5digest: standard input: Bad file descriptor\n"
        unread = b"md5digest: WARNING: 1 listed file could not be read\n"
        cases = [
            (["big", "-"], f"{md5(big)}  big\n", bad_fd + at_end),
            (["-", "big", "-"], f"{md5(big)}  big\n", bad_fd + bad_fd + at_end),
            ([], "", bad_fd + at_end),
            (["/dev/stdin", "big"], f"{md5(big)}  big\n",
             b"md5digest: /dev/stdin: No such file or directory\n"),
            (["big", "/dev/fd/0", "/dev/null"], f"{md5(big)}  big\n{EMPTY}  /dev/null\n",
             b"md5digest: /dev/fd/0: No such file or directory\n"),
            (["-c", "stdin.md5"], "/dev/stdin: FAILED open or read\n",
             b"md5digest: /dev/stdin: No such file or directory\n" + unread),
            (["-c", "fd.md5"], "a: OK\n/dev/fd/0: FAILED open or read\n",
             b"md5digest: /dev/fd/0: No such file or directory\n" + unread),
            (["-c", "dash.md5"], "-: FAILED open or read\n", bad_fd + unread + at_end),
        ]
        for args, out, err in cases:
            with self.subTest(args=args):
                for _ in range(5):  # a race shows as different results from run to run
                    got = run_stdin_closed(args, self.dir)
                    self.assertEqual(got, (1, out.encode(), err))
                if MD5SUM:
                    code, m_out, m_err = run_stdin_closed(args, self.dir, tool=MD5SUM)
                    self.assertEqual((code, m_out.lower(), m_err),
                                     (1, out.encode().lower(), err.replace(b"md5digest", b"md5sum")))
        # A list through a FIFO: descriptor 0 would be the FIFO, and /dev/stdin wait on it.
        fifo = os.path.join(self.dir, "list-fifo")
        os.mkfifo(fifo)
        def feed():
            with open(fifo, "wb") as f:
                f.write(f"{EMPTY}  /dev/stdin\n".encode())
        writer = threading.Thread(target=feed)
        writer.start()
        try:
            got = run_stdin_closed(["-c", "list-fifo"], self.dir)
        finally:
            if writer.is_alive():
                with open(fifo, "rb") as f:
                    f.read()
            writer.join()
        self.assertEqual(got[:2], (1, b"/dev/stdin: FAILED open or read\n"))
        # Closed standard output and standard error are no file either.
        p = subprocess.run(["sh", "-c", '"$0" a >&-', TOOL], cwd=self.dir, capture_output=True)
        self.assertEqual((p.returncode, p.stderr),
                         (1, b"md5digest: write error: Bad file descriptor\n"))

    def test_a_terminal_ends_each_dash_at_its_end_of_file(self):
        # One ^D ends each "-"; the terminal goes on after it for the next one.
        typed = b"abc\n\x04xyz\n\x04"
        first, second = md5(b"abc\n"), md5(b"xyz\n")
        cases = [(["-"], f"{first}  -\n"),
                 (["-", "-"], f"{first}  -\n{second}  -\n"),
                 (["-", "a", "-"], f"{first}  -\n{ABC}  a\n{second}  -\n")]
        for args, out in cases:
            with self.subTest(args=args):
                self.assertEqual(run_on_terminal(args, typed, self.dir), (0, out.encode(), b""))
                if MD5SUM:
                    code, m_out, m_err = run_on_terminal(args, typed, self.dir, tool=MD5SUM)
                    self.assertEqual((code, m_out.lower(), m_err), (0, out.lower().encode(), b""))

    def test_a_message_that_cannot_be_written_fails_the_run(self):
        self.write("junk.md5", f"junk\n{ABC}  a\n".encode())
        self.write("ok.md5", f"{ABC}  a\n".encode())
        cases = [(["-c", "-w", "junk.md5"], 1, b"a: OK\n"),
                 (["-c", "junk.md5"], 1, b"a: OK\n"),  # the summary's warning
                 (["-c", "ok.md5"], 0, b"a: OK\n"),  # nothing to say
                 (["missing", "a"], 1, f"{ABC}  a\n".encode()),
                 (["a"], 0, f"{ABC}  a\n".encode())]
        for args, code, out in cases:
            for target in ("/dev/full", None):
                with self.subTest(args=args, stderr=target or "closed"):
                    self.assertEqual(run_stderr_to(args, target, self.dir), (code, out))
                    if MD5SUM:
                        m_code, m_out = run_stderr_to(args, target, self.dir, tool=MD5SUM)
                        self.assertEqual((m_code, m_out.lower()), (code, out.lower()))

    def test_help_and_version_act_where_they_stand(self):
        # What comes before them must parse; what comes after is not looked at.
        cases = [
            (["--help", "--bogus"], 0), (["--bogus", "--help"], 1),
            (["--version", "-c", "-z"], 0), (["-c", "-z", "--version"], 0),
            (["--help", "--version"], 0), (["--version", "--help"], 0),
            (["--tag", "--text", "--help"], 0), (["--help", "--tag", "--text"], 0),
            (["--vers", "-q"], 0), (["-q", "--vers"], 1), (["--help=x"], 1),
            (["--status", "--help", "a"], 0), (["--quiet=1", "--version"], 1),
            (["--", "--help"], 1), (["--check", "--he", "--bogus=1"], 0),
            (["-j", "0", "--help"], 1), (["--help", "-j", "0"], 0),
        ]
        for args, code in cases:
            with self.subTest(args=args):
                got, out, err = run(args, cwd=self.dir)
                self.assertEqual(got, code, err)
                self.assertEqual(bool(out), code == 0, out)  # the text, or a message only
                self.assertEqual(bool(err), code != 0, err)
                if code == 0:
                    self.assertTrue(out.startswith((b"Usage: md5digest", b"md5digest ")), out)
                if MD5SUM and "-j" not in args:
                    m_code, m_out, m_err = run(args, cwd=self.dir, tool=MD5SUM)
                    self.assertEqual(m_code, code)
                    self.assertEqual(bool(m_out), bool(out))
                    self.assertEqual(m_err, err.replace(b"md5digest", b"md5sum"))

    def test_messages_quote_names_as_md5sum_does(self):
        # Byte for byte, in a UTF-8 locale and in the C locale (where no byte past ASCII is
        # a character); output lines stay as md5sum writes them.
        names = [b"", b"a b", b"n:b", b"n'x", b"it's a", b"a'$b", b"a'#", b"#'", b"a'\\",
                 b"\xff", b"x\xffy", b"a\tb", b"\t", b"'\t", b"a\t'b", b"\x1b[31mred",
                 b"\x7f", b"\x01\x02", b"caf\xc3\xa9", b"\xc3\xa9'", b"\xc2\x9b2J",
                 b"\xc2\x85", b"\xc4\x9b", b"\xe4\xb8", b"\xe4\xb8x", b"\xed\xa0\x80",
                 b"\xc0\x80", b"\xf4\x90\x80\x80", b"\xe2\x80\xa8", b"\xe2\x80\x8b",
                 b"\xef\xbb\xbf", b"\xc2\xa0", b"\xcd\xb8", b"\xf0\x9f\x98\x80",
                 b"{", b"{}", b"a{", b"}", b"~", b"~/x", b"a~", b"#a", b"a#", b"@", b"%+,.]_",
                 b"=", b"a=b", b"^x", b"?", b"*", b"[a]", b"a\\b", b"\\", b"!", b"a|b",
                 b"`x`", b"$(x)", b"a;b", b"a&b", b"<>", b'"', b"a\"b'", b"sub/a b"]
        names += [bytes([c]) for c in range(1, 32)]
        listing = b"".join(b"\\" + ABC.encode() + b"  " + n.replace(b"\\", b"\\\\")
                           .replace(b"\n", b"\\n").replace(b"\r", b"\\r") + b"\n"
                           for n in names if n)
        self.write("awkward.md5", listing)
        with open(os.path.join(self.dir.encode(), b"l:st \xff.md5"), "wb") as f:
            f.write(b"junk\n" + listing)
        expected = {  # md5sum's, in the UTF-8 locale
            b"a b": b"'a b'", b"n:b": b"'n:b'", b"n'x": b"\"n'x\"", b"\xff": b"''$'\\377'",
            b"a\tb": b"'a'$'\\t''b'", b"\xc2\x9b2J": b"''$'\\302\\233''2J'",
            b"caf\xc3\xa9": b"caf\xc3\xa9", b"a'$b": b"'a'\\''$b'", b"": b"''"}
        try:
            locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
            have_utf8 = True
        except locale.Error:
            have_utf8 = False
        finally:
            locale.setlocale(locale.LC_CTYPE, "")
        for locale_name in ("C.UTF-8", "C"):
            env = {"LC_ALL": locale_name}
            for name in names:
                with self.subTest(locale=locale_name, name=name):
                    _, _, err = run(["--", name], cwd=self.dir, env=env)
                    self.assertTrue(err.startswith(b"md5digest: "), err)
                    shown = err[len(b"md5digest: "):err.rindex(b": ")]
                    if locale_name == "C.UTF-8" and have_utf8 and name in expected:
                        self.assertEqual(shown, expected[name])
                    # Nothing a terminal would act on: no C0 or C1 control, no byte that is
                    # no character.
                    text = shown.decode("utf-8" if locale_name == "C.UTF-8" else "ascii")
                    self.assertFalse([c for c in text if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0],
                                     shown)
                    if MD5SUM:
                        _, _, m_err = run(["--", name], cwd=self.dir, env=env, tool=MD5SUM)
                        self.assertEqual(err.replace(b"md5digest", b"md5sum"), m_err)
            for args in (["-c", "awkward.md5"], ["-c", "-w", b"l:st \xff.md5"]):
                with self.subTest(locale=locale_name, args=args):
                    self.check(args, rc=1, env=env, oracle=True)

    def test_messages_quote_a_quote_beside_escaped_bytes_as_the_shell_reads_it(self):
        # Where a name holds ' and a byte that needs $'...', md5sum 9.1 prints an odd form
        # ('''a'\''b'$'\377' for a'b\377); this tool prints the plain one, which bash reads
        # back as the name.
        cases = {b"a'b\xff": b"'a'\\''b'$'\\377'", b"'a\xff": b"''\\''a'$'\\377'",
                 b"a'b\x01": b"'a'\\''b'$'\\001'", b"\xff'": b"''$'\\377'\\'''"}
        for name, quoted in cases.items():
            with self.subTest(name=name):
                _, _, err = run(["--", name], cwd=self.dir, env={"LC_ALL": "C.UTF-8"})
                shown = err[len(b"md5digest: "):err.rindex(b": ")]
                self.assertEqual(shown, quoted)
                back = subprocess.run(["bash", "-c", b"printf %s " + shown], capture_output=True)
                self.assertEqual(back.stdout, name)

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
        self.assertEqual(p.stderr, b"md5digest: write error\n")
        self.check(["-c", "dir"], b"", b"md5digest: dir: read error\n", rc=1)
        self.check(["-c", "a", "dir"], b"", [b"a: no properly formatted", b"dir: read error"],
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

    def test_check_skips_a_byte_order_mark(self):
        # Notepad and PowerShell start UTF-8 text with one: the list is checked as md5sum checks
        # it without the mark. Only at the very start; a mark anywhere else stays in its line.
        bom = "\ufeff"
        cases = [
            "{D}  a\n{E}  empty\n",
            "{D}  a\r\n{E}  empty\r\n",
            "MD5 (a) = {D}\n",
            "# made on Windows\r\n{D}  a\r\n",
            "{D}  a\n" + bom + "{E}  empty\n",
            bom + "{D}  a\n",
            "",
        ]
        for text in cases:
            listing = text.format(D=ABC, E=EMPTY).encode()
            with self.subTest(text=text):
                os.makedirs(os.path.join(self.dir, "plain"), exist_ok=True)
                self.write("plain/p.md5", listing)
                self.write("p.md5", b"\xef\xbb\xbf" + listing)
                for ours_args, theirs_args, stdin in [
                        (["p.md5"], ["plain/p.md5"], None),
                        (["-"], ["-"], listing)]:
                    if not MD5SUM:
                        continue
                    ours = run(["-c", "--strict", "-w"] + ours_args,
                               b"\xef\xbb\xbf" + listing if stdin else b"", self.dir)
                    theirs = run(["-c", "--strict", "-w"] + theirs_args, stdin or b"", self.dir,
                                 tool=MD5SUM)
                    self.assertEqual(
                        (ours[0], ours[1].lower(), ours[2].replace(b"md5digest", b"md5sum")),
                        (theirs[0], theirs[1].lower(), theirs[2].replace(b"plain/", b"")))

    def test_check_waits_for_a_byte_order_mark_that_arrives_in_pieces(self):
        p = subprocess.Popen([TOOL, "-c", "--strict", "-"], cwd=self.dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for piece in (b"\xef", b"\xbb", b"\xbf", f"{ABC}  a\n".encode()):
                p.stdin.write(piece)
                p.stdin.flush()
                time.sleep(0.05)
            self.assertEqual(read_within(p.stdout, len(b"a: OK\n")), b"a: OK\n")
            p.stdin.close()
            self.assertEqual(p.wait(timeout=20), 0, p.stderr.read())
        finally:
            p.kill()
            p.wait()
            p.stdout.close()
            p.stderr.close()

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

    def test_every_name_of_standard_input_is_read_in_turn(self):
        # -, /dev/stdin and /dev/fd/0 open one pipe: each reads what is left of it, in
        # command-line order, as in md5sum, whatever the number of workers.
        data = os.urandom(300_000)
        for args in (["/dev/stdin", "-"], ["-", "/dev/stdin"], ["/dev/stdin", "/dev/stdin"],
                     ["/dev/fd/0", "a", "-", "empty"], ["-j4", "a", "/dev/stdin", "empty", "-"]):
            with self.subTest(args=args):
                out, _ = self.check(args, stdin=data, oracle=[a for a in args if a != "-j4"])
                digests = [line.split()[0].decode() for line in out.splitlines()
                           if not line.endswith((b"  a", b"  empty"))]
                self.assertEqual(digests, [md5(data)] + [EMPTY] * (len(digests) - 1))

    def run_with_fifo_writers(self, tool, args, pieces, lines_before):
        """Runs tool on args while a writer opens the FIFO "fifo" once for each piece, in turn:
        each piece after lines_before[i] lines of output, so that the reader before has
        closed it. Returns the output."""
        fifo = os.path.join(self.dir, "fifo")
        p = subprocess.Popen([tool] + args, cwd=self.dir, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        out = b""
        try:
            for piece, lines in zip(pieces, lines_before):
                while out.count(b"\n") < lines:
                    got = read_within(p.stdout, 1)
                    if not got:
                        self.fail(f"{args}: no line {lines} after {out!r}")
                    out += got
                deadline = time.monotonic() + 20
                while True:  # until a reader has it open, without blocking for ever
                    try:
                        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                        break
                    except OSError:
                        if time.monotonic() > deadline:
                            self.fail(f"{args}: nobody opened the FIFO after {out!r}")
                        time.sleep(0.01)
                os.write(fd, piece)
                os.close(fd)
            rest, _ = p.communicate(timeout=20)
        finally:
            p.kill()
            p.wait()
        self.assertEqual(p.returncode, 0)
        return out + rest

    def test_fifos_are_read_in_turn_as_md5sum_reads_them(self):
        # A FIFO named twice, written twice in turn: the first name gets the first writer's
        # bytes. The regular files between are not held back by it.
        os.mkfifo(os.path.join(self.dir, "fifo"))
        one, two = md5(b"one"), md5(b"two")
        for args, lines_before, expected in (
                (["fifo", "fifo"], (0, 1), f"{one}  fifo\n{two}  fifo\n"),
                (["-j4", "fifo", "a", "fifo", "empty"], (0, 2),
                 f"{one}  fifo\n{ABC}  a\n{two}  fifo\n{EMPTY}  empty\n")):
            for tool in (TOOL, MD5SUM) if MD5SUM else (TOOL,):
                with self.subTest(args=args, tool=tool):
                    tool_args = args if tool == TOOL else [a for a in args if a != "-j4"]
                    out = self.run_with_fifo_writers(tool, tool_args, (b"one", b"two"),
                                                     lines_before)
                    self.assertEqual(out.decode().upper().replace("FIFO", "fifo")
                                     .replace("EMPTY", "empty").replace("  A", "  a"), expected)

    def test_open_files_stay_within_the_descriptor_limit(self):
        # Eight workers of 16 lanes under a limit of 64 descriptors: files wait for one,
        # none fails.
        import resource
        many = os.path.join(self.dir, "many")
        os.makedirs(many)
        # Each longer than a chunk, so that many are open at once.
        contents = [os.urandom(100_000 + i * 37) for i in range(300)]
        for i, data in enumerate(contents):
            self.write(f"many/{i:03}", data)
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)

        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(64, hard), hard))

        def limited(args):
            p = subprocess.run([TOOL] + args, cwd=self.dir, capture_output=True, timeout=120,
                               preexec_fn=limit)
            return p.returncode, p.stdout, p.stderr

        code, out, err = limited(["-j8", "-r", "many"])
        self.assertEqual((code, err), (0, b""))
        expected = "".join(f"{md5(data)}  many/{i:03}\n" for i, data in enumerate(contents))
        self.assertEqual(out.decode(), expected)
        self.write("many.md5", out)
        code, out, err = limited(["-j8", "-c", "many.md5"])
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out.count(b": OK\n"), 300)


MIB = 1 << 20


class BeyondMd5sum(unittest.TestCase):
    """--etag, --files-from and --audit, which md5sum does not have."""

    setUp = Tool.setUp
    tearDown = Tool.tearDown
    write = Tool.write
    check = Tool.check

    def test_etag_lines_at_part_boundaries(self):
        # Parts of 5 MiB, the smallest S3 takes, with the threshold at a part.
        part = 5 * MIB
        sizes = {"p0": 0, "p1": part - 1, "p2": part, "p3": part + 1, "p4": 5 * part,
                 "p5": 8 * part + 9}
        data = {name: os.urandom(size) for name, size in sizes.items()}
        for name, content in data.items():
            self.write(name, content)
        names = list(data)
        expected = "".join(f"{s3_etag(data[n], part)}  {n}\n" for n in names).encode()
        for size in ("5242880", "5M", "5MiB"):
            with self.subTest(size=size):
                self.check([f"--etag={size}", f"--etag-threshold={size}"] + names, expected, b"")
        five = ["--etag=5M", "--etag-threshold=5M"]
        self.check(five + ["--lower"] + names, expected.lower(), b"")
        out, _ = self.check(five + ["--json", "p3"])
        self.assertEqual(json.loads(out)["etag"], s3_etag(data["p3"], part))
        self.check(five + ["-"], f"{s3_etag(data['p5'], part)}  -\n".encode(), b"",
                   stdin=data["p5"])
        # A FIFO has no size beforehand: its parts are read as they come.
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(data["p5"])

        writer = threading.Thread(target=feed)
        writer.start()
        self.check(five + ["fifo"], f"{s3_etag(data['p5'], part)}  fifo\n".encode(), b"")
        writer.join()
        # The default: 8 MiB parts, and a file of less is its MD5.
        self.check(["--etag", "p3"], f"{md5(data['p3'])}  p3\n".encode(), b"")
        self.check(["--etag", "p5"], f"{s3_etag(data['p5'], 8 * MIB)}  p5\n".encode(), b"")

        self.write("etags", expected.lower())
        self.check(["-c"] + five + ["etags"],
                   "".join(f"{n}: OK\n" for n in names).encode(), b"")
        self.write("p4", data["p4"][:-1] + b"!")
        self.check(["-c"] + five + ["--quiet", "etags"], b"p4: FAILED\n",
                   b"md5digest: WARNING: 1 computed checksum did NOT match\n", rc=1)
        # Another part size gives other ETags; a plain check takes "-N" for no digest.
        data["p4"] = data["p4"][:-1] + b"!"
        differ = sum(s3_etag(data[n], 6 * MIB, part) != s3_etag(data[n], part) for n in names)
        self.check(["-c", "--etag=6M", "--etag-threshold=5M", "--quiet", "etags"], rc=1,
                   err=[f"WARNING: {differ} computed checksums did NOT match".encode()])
        self.check(["-c", "etags"], b"p0: OK\np1: OK\n", [b"WARNING: 4 lines are improperly formatted"])

    def test_etag_threshold_apart_from_the_part_size(self):
        # As the AWS CLI: a file of at least the threshold goes in parts, even in one.
        sizes = {"small": 8 * MIB - 1, "at": 8 * MIB, "ten": 10 * MIB, "big": 33 * MIB + 5}
        data = {name: os.urandom(size) for name, size in sizes.items()}
        for name, content in data.items():
            self.write(name, content)
        for part, threshold in [(16, None), (16, 8), (5, 8), (8, 20), (5, 1), (64, 64)]:
            args = [f"--etag={part}M"] + ([] if threshold is None else
                                          [f"--etag-threshold={threshold}M"])
            threshold_bytes = (8 if threshold is None else threshold) * MIB
            expected = "".join(f"{s3_etag(data[n], part * MIB, threshold_bytes)}  {n}\n"
                               for n in data).encode()
            with self.subTest(args=args):
                self.check(args + list(data), expected, b"")
                self.check(args + ["-"], expected.split(b"\n")[2].replace(b"ten", b"-") + b"\n",
                           b"", stdin=data["ten"])
        self.check(["--etag=16M", "ten"], f"{s3_etag(data['ten'], 16 * MIB, 8 * MIB)}  ten\n"
                   .encode(), b"")
        self.assertTrue(s3_etag(data["ten"], 16 * MIB, 8 * MIB).endswith("-1"))

    def test_etag_of_standard_input_redirected_from_a_file_is_sized_as_the_file(self):
        # Parts of 1 KiB: a 10 MiB file needs 10,240, so its size doubles them to 2 KiB, which
        # S3 does not take; a pipe has no size beforehand, and its parts stay 1 KiB, more than
        # 10,000 of them.
        data = os.urandom(10 * MIB)
        self.write("ten", data)
        with open(os.path.join(self.dir, "ten"), "rb") as f:
            p = subprocess.run([TOOL, "--etag=1K"], stdin=f, capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (1, b"md5digest: -: parts of 2 KiB, smaller "
                                                       b"than S3 takes (5 MiB to 5 GiB)\n"))
        self.check(["--etag=1K"], b"", b"md5digest: -: more than 10,000 parts of 1 KiB: its "
                   b"10485760 bytes fit parts of 2 KiB\n", rc=1, stdin=data)
        # Read from where it stands, as md5sum reads it: the rest of the file.
        with open(os.path.join(self.dir, "ten"), "rb") as f:
            f.seek(MIB)
            p = subprocess.run([TOOL, "--etag=5M", "--etag-threshold=5M"], stdin=f,
                               capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stdout, p.stderr),
                         (0, f"{s3_etag(data[MIB:], 5 * MIB)}  -\n".encode(), b""))

    def test_etag_parts_of_one_large_file_on_every_job(self):
        # 40 parts, spread over the workers' threads; the same ETag whatever the jobs.
        data = os.urandom(200 * MIB + 3)
        self.write("large", data)
        expected = f"{s3_etag(data, 5 * MIB)}  large\n".encode()
        for jobs in ("-j1", "-j3", "-j8"):
            with self.subTest(jobs=jobs):
                self.check([jobs, "--etag=5M", "large"], expected, b"")

    def test_etag_check_without_a_part_size_tries_those_of_the_listed_parts(self):
        data = os.urandom(40 * MIB + 7)
        self.write("f", data)
        mib = lambda n: n * MIB
        ok = [(s3_etag(data, mib(8)), "f: OK"),
              (s3_etag(data, mib(16)), "f: OK (16 MiB parts)"),
              (s3_etag(data, mib(7)), "f: OK (7 MiB parts)"),
              (s3_etag(data, mib(41), 1), "f: OK (a single part)"),
              (s3_etag(data, mib(11)), "f: OK (11 MiB parts)"),  # 4 parts, as 12 and 13 MiB give too
              (s3_etag(data, mib(11))[:-1] + "5", "f: FAILED"),  # no size gives 5 such parts
              (md5(data[:-1]) + "-3", "f: FAILED"),
              (md5(data), "f: FAILED")]
        self.write("list", "".join(f"{etag.lower()}  f\n" for etag, _ in ok).encode())
        out, _ = self.check(["-c", "--etag", "list"], rc=1)
        self.assertEqual(out.decode(), "".join(line + "\n" for _, line in ok))
        # With SIZE given, only that.
        out, _ = self.check(["-c", "--etag=16M", "list"], rc=1)
        self.assertEqual(out.decode().splitlines()[:3], ["f: FAILED", "f: OK", "f: FAILED"])

    def test_etag_misuse(self):
        for args, message in [
            (["--etag=0", "a"], b"invalid part size: '0'"),
            (["--etag=", "a"], b"invalid part size: ''"),
            (["--etag=1X", "a"], b"invalid part size: '1X'"),
            (["--etag=-1", "a"], b"invalid part size: '-1'"),
            (["--etag=17179869184G", "a"], b"invalid part size: '17179869184G'"),
            (["--etag=5121M", "a"], b"invalid part size: '5121M' (S3 takes parts of 5 MiB"),
            (["--etag=6G", "a"], b"invalid part size: '6G' (S3 takes parts of 5 MiB to 5 GiB)"),
            (["--etag-threshold=5M", "a"], b"--etag-threshold option is meaningful only with"),
            (["--etag", "--etag-threshold=0", "a"], b"invalid threshold: '0'"),
            (["--etag", "a", "--etag-threshold"], b"option '--etag-threshold' requires"),
            (["--etag", "--tag", "a"], b"--etag option cannot be combined with --tag"),
            (["--etag", "-s", "x"], b"--etag option cannot be combined with --string"),
        ]:
            with self.subTest(args=args):
                self.check(args, b"", [message, b"Try 'md5digest --help'"], rc=1)
        for size in ("5M", "5G", "5242880", "5120MiB"):
            with self.subTest(size=size):
                self.check([f"--etag={size}", "a"], f"{ABC}  a\n".encode(), b"")
        # Parts smaller than S3 takes, after doubling for a known size: refused for each file
        # that would have them; a file uploaded whole has no parts to refuse.
        self.write("ten", b"t" * (10 * MIB))
        for args, name, words in [
            (["--etag=1"], "ten", "parts of 2 KiB"),  # 1 byte doubled to at most 10,000 parts
            (["--etag=5242879"], "ten", "parts of 5242879 bytes"),
            (["--etag=1M"], "-", "parts of 1 MiB"),  # a pipe: its parts as given
            (["--etag=4M", "--etag-threshold=1"], "ten", "parts of 4 MiB"),
        ]:
            with self.subTest(args=args):
                stdin = b"t" * (10 * MIB) if name == "-" else b""
                self.check(args + [name], b"",
                           f"md5digest: {name}: {words}, smaller than S3 takes (5 MiB to 5 GiB)\n"
                           .encode(), rc=1, stdin=stdin)
        self.check(["--etag=1", "a"], f"{ABC}  a\n".encode(), b"")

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
             b"md5digest: when reading file names from stdin, no file name of '-' allowed\n", 1),
            (["--files-from=-"], b" lead\nnope\n", f"{md5(b'space')}   lead\n",
             b"md5digest: nope: No such file or directory\n", 1),
            (["--files-from=-", "-r"], b"dir\n",
             f"{md5(b'Z')}  dir/Zed\n{md5(b'1')}  dir/one\n{md5(b'22')}  dir/sub/two\n", b"", 0),
            (["--files-from=-", "--json"], b"a\n",
             '{"name":"a","size":3,"md5":"' + ABC + '"}\n', b"", 0),
            (["--files-from=nope"], b"", "",
             b"md5digest: cannot open 'nope' for reading: No such file or directory\n", 1),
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

    def test_byte_order_marks_in_lists(self):
        # An audit's list is read as -c reads it: a mark at its start is skipped.
        os.makedirs(os.path.join(self.dir, "t"))
        self.write("t/a", b"1")
        listing, _ = self.check(["-r", "t"])
        self.write("list", b"\xef\xbb\xbf" + listing)
        self.audit(["t", "--strict"], "t/a: OK\n", b"", rc=0)
        self.write("list", b"\xef\xbb\xbf" + listing.replace(b"\n", b"\r\n"))
        self.audit(["t", "-w"], "t/a: OK\n", b"", rc=0)
        # Names from --files-from are taken literally where a name may start with U+FEFF and
        # end with CR (on Windows neither is kept: windows_cmd_test.sh).
        if sys.platform != "win32":
            self.write("\ufeffa", b"bom")
            self.write("a\r", b"cr")
            self.check(["--files-from=-"],
                       f"{md5(b'bom')}  \ufeffa\n\\{md5(b'cr')}  a\\r\n".encode(), b"",
                       stdin=b"\xef\xbb\xbfa\na\r\n")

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

    def test_audit_of_etags(self):
        os.makedirs(os.path.join(self.dir, "t"))
        data = {"t/big": os.urandom(12 * MIB), "t/small": b"x", "t/same": os.urandom(6 * MIB)}
        for name, content in data.items():
            self.write(name, content)
        five = ["--etag=5M", "--etag-threshold=5M"]
        listing, _ = self.check(five + ["-r", "t"])
        self.assertIn(f"{s3_etag(data['t/big'], 5 * MIB)}  t/big\n".encode(), listing)
        self.write("list", listing)
        self.audit(five + ["t"], "t/big: OK\nt/same: OK\nt/small: OK\n", rc=0)
        # Other parts are another ETag; a move is found by the ETag, parts and all.
        self.audit(["--etag=6M", "--etag-threshold=5M", "t", "--quiet"],
                   "t/big: FAILED\nt/same: FAILED\n", None)
        os.rename(os.path.join(self.dir, "t/big"), os.path.join(self.dir, "t/moved"))
        self.audit(five + ["t", "--quiet"], "t/moved: MOVED from t/big\n", None)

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
            (["-b"], b"the --binary and --text options are meaningless in an audit"),
            (["-t"], b"the --binary and --text options are meaningless in an audit"),
            (["--ignore-missing"], b"the --ignore-missing option is meaningless in an audit"),
        ]:
            with self.subTest(args=args):
                self.check(["--audit=list"] + args, b"", [message], rc=1)

    def test_audit_mode_flags_in_md5sums_words(self):
        # -b and -t mean nothing to an audit as to -c: the same words, the audit for the check.
        if not MD5SUM:
            self.skipTest("no md5sum")
        for flag in ["-b", "-t"]:
            with self.subTest(flag=flag):
                theirs = subprocess.run([MD5SUM, "-c", flag, "x"], capture_output=True)
                first = theirs.stderr.decode().splitlines()[0].split(": ", 1)[1]
                expected = first.replace("when verifying checksums", "in an audit")
                self.assertNotEqual(first, expected)
                code, _, err = run(["--audit=list", flag], cwd=self.dir)
                self.assertEqual(code, 1)
                self.assertEqual(err.decode().splitlines()[0], "md5digest: " + expected)


def escaped_line(digest, name):
    """A list line as md5sum writes it, name escaped where it needs to be."""
    if any(c in name for c in "\\\n\r"):
        name = name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
        return f"\\{digest}  {name}\n"
    return f"{digest}  {name}\n"


def json_name(value):
    """The bytes of a name in the tool's JSON: a string, or {"bytes": base64}."""
    if isinstance(value, str):
        return value.encode()
    return base64.b64decode(value["bytes"], validate=True)


class AuditAndMatch(unittest.TestCase):
    """The audit at scale and against odd lists, and --match / --no-match."""

    setUp = Tool.setUp
    tearDown = Tool.tearDown
    write = Tool.write
    check = Tool.check

    def test_moved_lines_are_escaped_as_one_line(self):
        # Each file is not listed, and moved from a listed name that is gone: as md5sum escapes
        # a result line, one leading backslash when either name holds a newline, and then
        # both names escaped.
        cases = [  # file (in FILES), the gone name it moved from, the expected line
            ("a", "e\nf", "\\a: MOVED from e\\nf\n"),
            ("c\rr", "g\nh", "\\c\\rr: MOVED from g\\nh\n"),
            ("n\nl", "x\\y", "\\n\\nl: MOVED from x\\\\y\n"),
            ("b\\c", "old\rname", "b\\c: MOVED from old\rname\n"),
            (" lead", "plain", " lead: MOVED from plain\n"),
        ]
        self.write("list", "".join(escaped_line(md5(FILES[f]), gone)
                                   for f, gone, _ in cases).encode())
        files = [f for f, _, _ in cases]
        self.check(["--audit=list"] + files, "".join(line for _, _, line in cases).encode(),
                   b"md5digest: WARNING: 5 files were MOVED\n", rc=1)
        out, _ = self.check(["--audit=list", "--json"] + files, rc=1)
        self.assertEqual([json.loads(line) for line in out.decode().splitlines()],
                         [{"name": f, "status": "MOVED", "from": gone} for f, gone, _ in cases])

    def test_a_name_listed_twice_with_different_digests_is_warned_of(self):
        other = md5(b"other")
        conflict = b"md5digest: list: 2: a is listed before with another digest, which is the one compared\n"
        summary = b"md5digest: WARNING: 1 name is listed again with another digest\n"
        cases = [  # list, options, stdout, stderr, exit status
            (f"{ABC}  a\n{ABC}  a\n", [], b"a: OK\n", b"", 0),
            (f"{ABC}  a\n{other}  a\n", [], b"a: OK\n", conflict + summary, 0),
            (f"{ABC}  a\nMD5 (a) = {other}\n", [], b"a: OK\n", conflict + summary, 0),
            (f"{other}  a\n{ABC}  a\n", [], b"a: FAILED\n",
             conflict + summary + b"md5digest: WARNING: 1 computed checksum did NOT match\n", 1),
            (f"{ABC}  a\n{other}  a\n", ["--strict"], b"a: OK\n", conflict + summary, 1),
            (f"{ABC}  a\n{other}  a\n", ["--status"], b"", b"", 0),
        ]
        for listing, options, out, err, rc in cases:
            with self.subTest(listing=listing, options=options):
                self.write("list", listing.encode())
                self.check(["--audit=list"] + options + ["a"], out, err, rc=rc)

    def test_many_files_sharing_a_digest(self):
        # Empty files kept, moved and new, against a model of the audit: a file not listed is
        # MOVED from the first listed name in list order that is gone and not yet taken.
        os.makedirs(os.path.join(self.dir, "t/kept"))
        os.makedirs(os.path.join(self.dir, "t/new"))
        listed = [f"t/kept/{i:03}" for i in range(150)] + [f"t/old/{i:03}" for i in range(100)]
        listed += [f"t/kept/{i:03}" for i in range(150, 300)]
        for name in listed:
            if name.startswith("t/kept/"):
                self.write(name, b"")
        new = [f"t/new/{i:03}" for i in range(250)]
        for name in new:
            self.write(name, b"")
        self.write("t/kept/changed", b"x")
        listed.append("t/kept/changed")
        self.write("list", "".join(f"{EMPTY}  {n}\n" for n in listed).encode())
        walked = sorted(n for n in listed if n.startswith("t/kept/")) + new
        gone = [n for n in listed if n.startswith("t/old/")]
        expected = []
        for name in walked:
            if name == "t/kept/changed":
                expected.append(f"{name}: FAILED\n")
            elif name in listed:
                expected.append(f"{name}: OK\n")
            elif gone:
                expected.append(f"{name}: MOVED from {gone.pop(0)}\n")
            else:
                expected.append(f"{name}: NEW\n")
        out, _ = self.check(["--audit=list", "t"], rc=1)
        self.assertEqual(out.decode(), "".join(expected))

    def test_json_keeps_names_that_are_not_utf8_apart(self):
        names = [b"\xff", b"\xfe", "\ufffd".encode(), b"caf\xe9", "caf\xe9".encode(), b"p\\q"]
        for i, name in enumerate(names):
            with open(os.path.join(self.dir.encode(), name), "wb") as f:
                f.write(b"%d" % i)
        code, out, err = run([b"--json"] + names, cwd=self.dir)
        self.assertEqual(code, 0, err)
        lines = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual([json_name(line["name"]) for line in lines], names)
        self.assertEqual([line["md5"] for line in lines], [md5(b"%d" % i) for i in range(6)])
        # The audit's names and the names moved from; --match's names.
        listing = b"".join(f"{md5(b'%d' % i)}  ".encode() + b"gone-" + name + b"\n"
                           for i, name in enumerate(names[:3]))
        listing += f"{md5(b'3')}  ".encode() + names[3] + b"\n"
        listing += f"{md5(b'4')}  ".encode() + b"\xfd\n"
        self.write("list", listing)
        code, out, err = run([b"--audit=list", b"--json"] + names, cwd=self.dir)
        lines = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual([(json_name(line["name"]), line["status"],
                           json_name(line["from"]) if "from" in line else None)
                          for line in lines],
                         [(n, "MOVED", b"gone-" + n) for n in names[:3]] +
                         [(names[3], "OK", None), (names[4], "MOVED", b"\xfd"),
                          (names[5], "NEW", None)])
        code, out, err = run([b"--match=list", b"--json"] + names, cwd=self.dir)
        self.assertEqual(code, 0, err)
        self.assertEqual([json_name(json.loads(line)["name"]) for line in out.decode().splitlines()],
                         names[:5])

    def matching(self, known, files):
        """The files, in order, whose content's MD5 is one of known's."""
        return [f for f in files if md5(FILES[f]) in known]

    def test_match_list_may_start_with_a_byte_order_mark(self):
        # Read as -c reads a list: the mark Notepad writes is skipped, not a malformed line.
        for line_end in ("\n", "\r\n"):
            with self.subTest(line_end=line_end):
                self.write("known", b"\xef\xbb\xbf" + f"{ABC}  a{line_end}".encode())
                self.check(["--match=known", "--strict", "a", "empty"], b"a\n", b"")
                self.check(["--no-match=known", "--strict", "a", "empty"], b"empty\n", b"", rc=1)

    def test_match_and_no_match(self):
        # A list in each form -c reads, its names unrelated to the files'.
        known = {ABC, md5(b"x"), md5(b"22"), md5(b"not here")}
        self.write("known", (f"{ABC.lower()}  elsewhere/a\r\n"
                             f"MD5 (other) = {md5(b'x')}\n"
                             f"{md5(b'22')} *two\n"
                             f"# a comment\n"
                             f"{md5(b'not here')}  gone\n").encode())
        walked = sorted(n for n in FILES)  # -r of "." sorts by bytes, as Python sorts str here
        walked = [n for n in walked if not n.startswith("dir/")]
        walked += ["dir/Zed", "dir/one", "dir/sub/two"]
        files = ["a", "empty", "b\\c", "n\nl", "dir"]
        tree = [f for f in files if f != "dir"] + ["dir/Zed", "dir/one", "dir/sub/two"]
        names = lambda found: "".join(
            ("\\" + f.replace("\\", "\\\\").replace("\n", "\\n") if "\n" in f else f) + "\n"
            for f in found).encode()
        matched = self.matching(known, tree)
        unmatched = [f for f in tree if f not in matched]
        self.assertEqual(matched, ["a", "b\\c", "dir/sub/two"])
        self.check(["--match=known"] + files, names(matched), b"")
        self.check(["--no-match=known"] + files, names(unmatched), b"", rc=1)
        self.check(["--match=known", "-z"] + files, b"".join(f.encode() + b"\0" for f in matched),
                   b"")
        self.check(["--match=known", "--status"] + files, b"", b"")
        out, _ = self.check(["--no-match=known", "--json", "--lower"] + files, rc=1)
        self.assertEqual([json.loads(line) for line in out.decode().splitlines()],
                         [{"name": f, "size": len(FILES[f]), "md5": md5(FILES[f]).lower()}
                          for f in unmatched])
        # Walked from "." with no operand, as -r walks it.
        out, _ = self.check(["--match=known"])
        self.assertEqual(out, b"./a\n./b\\c\n./dir/sub/two\n")
        # Exit status: --match 0 when some file matched, --no-match 0 when none failed to;
        # 1 whenever a file could not be read.
        for option, args, rc in [("--match", ["empty"], 1), ("--match", ["a", "empty"], 0),
                                 ("--no-match", ["a", "b\\c"], 0),
                                 ("--no-match", ["a", "empty"], 1),
                                 ("--match", ["a", "nope"], 1), ("--no-match", ["a", "nope"], 1)]:
            with self.subTest(option=option, args=args):
                self.check([f"{option}=known"] + args, rc=rc)
        self.check(["--match=known", "a", "nope"], b"a\n",
                   b"md5digest: nope: No such file or directory\n", rc=1)
        # Names from a list, and the list from standard input.
        self.check(["--match=-", "a", "empty"], b"a\n", b"", stdin=f"{ABC}  x\n".encode())
        self.check(["--match=known", "--files-from=-"], b"a\n", b"", stdin=b"a\nempty\n")

    def test_match_reads_lists_as_check_does(self):
        # What md5sum writes, and ETags with --etag.
        if MD5SUM:
            listing = subprocess.run([MD5SUM, "a", "b\\c", "n\nl"], cwd=self.dir,
                                     capture_output=True, check=True).stdout
            self.write("sums", listing)
            self.check(["--match=sums", "a", "b\\c", "n\nl", "empty"], b"a\nb\\c\n\\n\\nl\n", b"")
        self.write("big", os.urandom(11 * MIB))
        five = ["--etag=5M", "--etag-threshold=5M"]
        etags, _ = self.check(five + ["big", "a"])
        self.write("etags", etags)
        self.check(["--match=etags"] + five + ["big", "a", "empty"], b"big\na\n", b"")
        self.check(["--match=etags", "--etag=6M", "--etag-threshold=5M", "big", "a"], b"a\n",
                   b"")  # other parts
        self.check(["--match=etags", "big"], b"",
                   b"md5digest: WARNING: 1 line is improperly formatted\n", rc=1)
        self.write("mixed", f"{ABC}  a\nnot a line\n".encode())
        self.check(["--match=mixed", "a"], b"a\n",
                   b"md5digest: WARNING: 1 line is improperly formatted\n")
        self.check(["--match=mixed", "-w", "a"], b"a\n",
                   [b"mixed: 2: improperly formatted MD5 checksum line"])
        self.check(["--match=mixed", "--strict", "a"], b"a\n", rc=1)
        self.write("marked", f"\ufeff{ABC}  a\r\n".encode())  # as Notepad writes it
        self.check(["--match=marked", "a", "empty"], b"a\n", b"")
        self.write("empty-list", b"")
        self.check(["--match=empty-list", "a"], b"", b"", rc=1)
        self.check(["--no-match=empty-list", "a"], b"a\n", b"", rc=1)
        self.check(["--match=nope", "a"], b"", b"md5digest: nope: No such file or directory\n",
                   rc=1)

    def test_a_list_that_cannot_be_read_gives_md5sums_words(self):
        # As -c says of its list, whatever the cause: a directory, a closed descriptor.
        os.mkdir(os.path.join(self.dir, "d"))
        self.write("a", b"abc")
        for args in (["--audit=d", "a"], ["--match=d", "a"], ["--no-match=d", "a"]):
            with self.subTest(args=args):
                self.check(args, b"", b"md5digest: d: read error\n", rc=1)
        # The list is read while the workers walk the tree: a tree of many files, whose
        # results wait for it, is stopped there with nothing else said.
        os.mkdir(os.path.join(self.dir, "t"))
        for i in range(3000):
            self.write(os.path.join("t", f"f{i:04}"), b"x" * (i % 97))
        for args in (["--audit=d", "t"], ["-j1", "--audit=d", "t"], ["--match=d", "t"],
                     ["-j3", "--no-match=d", "t"]):
            with self.subTest(args=args):
                self.check(args, b"", b"md5digest: d: read error\n", rc=1)

    def test_match_misuse(self):
        for args, message in [
            (["--match=k", "--no-match=k"], b"the --match and --no-match options cannot be combined"),
            (["--match=k", "-c"], b"the --match option cannot be combined with --check"),
            (["--no-match=k", "--audit=k"], b"the --no-match option cannot be combined with --audit"),
            (["--match=k", "--tag"], b"the --tag option is meaningless with --match"),
            (["--match=k", "-b"], b"the --binary and --text options are meaningless with --match"),
            (["--match=k", "--quiet"], b"the --quiet option is meaningless with --match"),
            (["--match=k", "-s", "x"], b"the --string option is meaningless with --match"),
            (["--match=k", "--json", "-z"], b"the --json option cannot be combined with"),
            (["--match=-", "--files-from=-"], b"standard input cannot hold both"),
            (["--match"], b"option '--match' requires an argument"),
        ]:
            with self.subTest(args=args):
                self.check(args, b"", [message, b"Try 'md5digest --help'"], rc=1)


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


class WordsOfOtherTools(unittest.TestCase):
    """Messages where md5sum, or GNU du and wc for --files0-from, have a case: theirs, word for
    word, whatever the cause the system gives."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="md5digest-words-")
        os.mkdir(os.path.join(self.dir, "d"))
        with open(os.path.join(self.dir, "f"), "wb") as f:
            f.write(b"abc")
        with open(os.path.join(self.dir, "ok.md5"), "wb") as f:
            f.write(f"{ABC}  f\n".encode())

    def tearDown(self):
        shutil.rmtree(self.dir)

    def same(self, got, expected, oracle, program):
        self.assertEqual(got, expected)
        if oracle is not None:
            code, out, err = oracle
            self.assertEqual((code, out, err.replace(program.encode(), b"md5digest")),
                             expected)

    def test_a_list_that_cannot_be_read(self):
        read_error = b"md5digest: 'standard input': read error\n"
        closed = b"md5digest: standard input: Bad file descriptor\n"
        directory = os.open(os.path.join(self.dir, "d"), os.O_RDONLY)
        try:
            for args, stdin, expected in (
                    (["-c", "d"], b"", (1, b"", b"md5digest: d: read error\n")),
                    (["-c", "ok.md5", "d"], b"", (1, b"f: OK\n", b"md5digest: d: read error\n")),
                    (["-c", "-"], directory, (1, b"", read_error)),
                    (["-c"], None, (1, b"", read_error + closed))):
                with self.subTest(args=args, stdin=stdin):
                    def go(tool):
                        if stdin is None:
                            return run_stdin_closed(args, self.dir, tool=tool)
                        if stdin == b"":
                            return run(args, b"", self.dir, tool=tool)
                        p = subprocess.run([os.path.basename(tool)] + args, executable=tool,
                                           cwd=self.dir, capture_output=True, timeout=60,
                                           stdin=stdin)
                        return p.returncode, p.stdout, p.stderr
                    self.same(go(TOOL), expected, go(MD5SUM) if MD5SUM else None, "md5sum")
        finally:
            os.close(directory)

    def test_write_errors(self):
        many = ["f"] * 3000  # more than a pipe holds, so that some write finds it closed
        for args in (["f"], ["-c", "ok.md5"], many):
            for target in ("full", "closed pipe"):
                with self.subTest(args=args[:2], target=target):
                    def go(tool):
                        if target == "full":
                            with open("/dev/full", "wb") as full:
                                p = subprocess.run([os.path.basename(tool)] + args,
                                                   executable=tool, cwd=self.dir, stdout=full,
                                                   stderr=subprocess.PIPE, timeout=60)
                            return p.returncode, b"", p.stderr
                        # A reader that has gone, with SIGPIPE ignored (as Python has it).
                        r, w = os.pipe()
                        os.close(r)
                        try:
                            p = subprocess.run([os.path.basename(tool)] + args,
                                               executable=tool, cwd=self.dir, stdout=w,
                                               stderr=subprocess.PIPE, timeout=60,
                                               restore_signals=False)
                        finally:
                            os.close(w)
                        return p.returncode, b"", p.stderr
                    self.same(go(TOOL), (1, b"", b"md5digest: write error\n"),
                              go(MD5SUM) if MD5SUM else None, "md5sum")

    def test_files0_from_as_du_and_wc_say_it(self):
        for args, stdin, err in (
                (["--files0-from=nolist"], b"",
                 b"md5digest: cannot open 'nolist' for reading: No such file or directory\n"),
                (["--files0-from=no list"], b"",
                 b"md5digest: cannot open 'no list' for reading: No such file or directory\n"),
                (["--files0-from=it's"], b"",
                 b"md5digest: cannot open \"it's\" for reading: No such file or directory\n"),
                (["--files0-from=-"], b"-\0",
                 b"md5digest: when reading file names from stdin, no file name of '-' allowed\n"),
                (["--files0-from=-"], b"\0",
                 b"md5digest: -:1: invalid zero-length file name\n"),
                (["--files0-from=d"], b"", b"md5digest: d: read error: Is a directory\n")):
            for program in ("du", "wc"):
                with self.subTest(args=args, stdin=stdin, program=program):
                    code, _, stderr = run(args, stdin, self.dir)
                    self.assertEqual((code, stderr), (1, err))
                    if shutil.which(program):
                        theirs = run(args, stdin, self.dir, tool=shutil.which(program))
                        self.assertEqual((theirs[0], theirs[2].replace(program.encode(),
                                                                       b"md5digest")),
                                         (1, err))


class FifoReadAtOnce(unittest.TestCase):
    """A FIFO's writer may open it again the moment it has closed it, for the next name of it.
    So the thread that opens it reads it before anything else (a reader that waited would take
    the next writer's bytes too), and closes it as soon as a read finds its end (one that
    waited would close on the next writer's bytes, and the next name wait for ever). Seen as
    the system calls of the thread, traced by strace."""

    TRACED = "openat,open,read,close,mmap,munmap,mprotect,madvise,brk,futex,clone,clone3"

    def test_read_from_the_open_and_closed_at_the_end(self):
        strace = shutil.which("strace")
        if not strace or subprocess.run([strace, "-o", os.devnull, "true"]).returncode != 0:
            self.skipTest("no strace that can trace here")
        # Few operands, read on the calling thread; names from a list on one thread (-j1),
        # and through the serial reader's thread (-j2).
        for args in (["fifo", "fifo"], ["-j1", "--files0-from=names"],
                     ["-j2", "--files0-from=names"]):
            with self.subTest(args=args):
                self.traced(strace, args)

    def traced(self, strace, args):
        with tempfile.TemporaryDirectory(prefix="md5digest-fifo-") as d:
            fifo = os.path.join(d, "fifo")
            os.mkfifo(fifo)
            with open(os.path.join(d, "names"), "wb") as f:
                f.write(b"fifo\0fifo\0")
            pieces = [os.urandom(1_000_000), b"two"]  # the first longer than a read
            p = subprocess.Popen([strace, "-ff", "-e", f"trace={self.TRACED}", "-o",
                                  os.path.join(d, "trace"), TOOL] + args,
                                 cwd=d,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                for i, piece in enumerate(pieces):
                    with open(fifo, "wb") as f:
                        f.write(piece)
                    # The next writer once this name's result is out, so that no reader
                    # could still hold the FIFO.
                    line = read_within(p.stdout, 34 + len("fifo\n"))
                    self.assertEqual(line, f"{md5(piece)}  fifo\n".encode())
                _, err = p.communicate(timeout=60)
            finally:
                p.kill()
                p.wait()
            self.assertEqual(p.returncode, 0, err)
            opened = 0
            for name in os.listdir(d):
                if not name.startswith("trace."):
                    continue
                with open(os.path.join(d, name)) as f:
                    calls = [line.strip() for line in f if "(" in line]
                for k, call in enumerate(calls):
                    if not (call.startswith(("openat(", "open(")) and '"fifo"' in call):
                        continue
                    opened += 1
                    fd = call.rsplit("= ", 1)[1].split()[0]
                    after = calls[k + 1:]
                    self.assertTrue(after and after[0].startswith(f"read({fd},"),
                                    f"after {call}: {after[:3]}")
                    end = next(j for j, c in enumerate(after)
                               if c.startswith(f"read({fd},") and c.endswith("= 0"))
                    self.assertTrue(after[end + 1].startswith(f"close({fd})"),
                                    f"after the end of {call}: {after[end + 1:end + 4]}")
            self.assertEqual(opened, 2)


class LargeInodes(unittest.TestCase):
    """A 32-bit build on a file system whose inode numbers are 2^32 or more (XFS on a large
    volume), as the C library interposed by MD5DIGEST_INODE_SHIM (large_inode_shim.cpp) shows
    it: its 32-bit readdir and stat fail, only the large-file interfaces work."""

    def test_walks_reads_and_checks(self):
        shim = os.environ.get("MD5DIGEST_INODE_SHIM")
        if not shim:
            self.skipTest("MD5DIGEST_INODE_SHIM is not set")
        with tempfile.TemporaryDirectory(prefix="md5digest-inodes-") as d:
            for name, data in FILES.items():
                path = os.path.join(d, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            os.symlink("one", os.path.join(d, "dir", "link"))  # a link costs a stat
            os.symlink("sub", os.path.join(d, "dir", "link-dir"))
            walked = "".join(f"{md5(FILES[n.replace('link', 'one')])}  {n}\n"
                             for n in ["dir/Zed", "dir/link", "dir/one", "dir/sub/two"])
            with open(os.path.join(d, "list"), "wb") as f:
                f.write(walked.encode())
            env = {"LD_PRELOAD": shim}
            cases = [(["-r", "dir"], 0, walked.encode()),
                     (["-r", "--progress", "dir", "a"], 0, (walked + f"{ABC}  a\n").encode()),
                     (["a", "dir"], 1, f"{ABC}  a\n".encode()),
                     (["-c", "list"], 0, b"dir/Zed: OK\ndir/link: OK\ndir/one: OK\ndir/sub/two: OK\n")]
            for args, code, out in cases:
                with self.subTest(args=args):
                    got, stdout, stderr = run(args, cwd=d, env=env)
                    self.assertEqual((got, stdout), (code, out), stderr)
                    self.assertNotIn(b"Value too large", stderr)

class StartUp(unittest.TestCase):
    """The threads a run starts, as the pthread_create interposed by MD5DIGEST_THREAD_SHIM
    (thread_count_shim.cpp) counts them: a few small inputs are hashed on the main thread, as
    a script calling the tool once a file would have it; many files still get the workers."""

    def test_a_few_small_inputs_start_no_thread(self):
        shim = os.environ.get("MD5DIGEST_THREAD_SHIM")
        if not shim:
            self.skipTest("MD5DIGEST_THREAD_SHIM is not set")
        with tempfile.TemporaryDirectory(prefix="md5digest-start-") as d:
            small = os.urandom(4096)
            for name, data in (("small", small), ("a", b"abc"), ("big", os.urandom(1 << 20))):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            os.makedirs(os.path.join(d, "many"))
            for i in range(64):
                with open(os.path.join(d, "many", f"f{i:02}"), "wb") as f:
                    f.write(small)
            with open(os.path.join(d, "small.md5"), "w") as f:
                f.write(f"{md5(small)}  small\n")
            small_line = f"{md5(small)}  small\n".encode()
            # args, standard input, whether threads may start, the output
            cases = [
                (["small"], b"", False, small_line),
                (["-j1", "small"], b"", False, small_line),
                (["small", "a", "missing"], b"", False, small_line + f"{ABC}  a\n".encode()),
                (["/dev/null"], b"", False, f"{EMPTY}  /dev/null\n".encode()),
                ([], b"abc", False, f"{ABC}  -\n".encode()),
                (["-", "small"], b"abc", False, f"{ABC}  -\n".encode() + small_line),
                (["--string=abc"], b"", False, f'{ABC}  "abc"\n'.encode()),
                # One worker: on the main thread, the lanes all the same.
                (["-j1"] + [f"many/f{i:02}" for i in range(64)], b"", False,
                 b"".join(f"{md5(small)}  many/f{i:02}\n".encode() for i in range(64))),
                (["-j1", "-c", "small.md5"], b"", False, b"small: OK\n"),
                # A list of one line, as a download comes with: one worker, on the main thread.
                (["-c", "small.md5"], b"", False, b"small: OK\n"),
                (["-c", "small.md5", "small.md5"], b"", False, b"small: OK\nsmall: OK\n"),
                # Enough work for the workers: the shim sees them.
                (["-j2", "-r", "many"], b"", True, None),
                (["-j2", "big", "small"], b"", True, None),
                # A large file alone is read ahead of its hashing, on a thread of its own.
                (["big"], b"", True, None),
                (["-j1", "big"], b"", True, None),
            ]
            for args, stdin, threads, out in cases:
                with self.subTest(args=args):
                    log = os.path.join(d, "threads.log")
                    if os.path.exists(log):
                        os.remove(log)
                    _, stdout, stderr = run(args, stdin=stdin, cwd=d,
                                            env={"LD_PRELOAD": shim, "MD5DIGEST_THREADS_LOG": log})
                    started = os.path.getsize(log) if os.path.exists(log) else 0
                    self.assertEqual(started > 0, threads, (started, stderr))
                    if out is not None:
                        self.assertEqual(stdout, out, stderr)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
