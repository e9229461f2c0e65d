#!/usr/bin/env python3
"""Loads the component as a host would (ctypes) and checks it against hashlib.

Usage: component_test.py PATH/TO/libmd5digest-component.so
"""
import ctypes
import errno
import hashlib
import mmap
import os
import random
import sys
import tempfile
import threading
import unittest

LIB = None
u8p = ctypes.POINTER(ctypes.c_uint8)
u16p = ctypes.POINTER(ctypes.c_uint16)
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tests"))
import oracles  # noqa: E402


def load(path):
    lib = ctypes.CDLL(path)
    obj = ctypes.c_void_p
    sig = {
        "md5digest_create": (ctypes.c_int32, [ctypes.POINTER(obj)]),
        "md5digest_add_ref": (ctypes.c_uint32, [obj]),
        "md5digest_release": (ctypes.c_uint32, [obj]),
        "md5digest_can_unload_now": (ctypes.c_int32, []),
        "md5digest_register": (ctypes.c_int32, [obj, ctypes.c_int32, ctypes.c_char_p]),
        "md5digest_digest_file": (ctypes.c_int32, [obj, ctypes.c_char_p, ctypes.c_char_p]),
        "md5digest_digest_str": (ctypes.c_int32, [obj, ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32, ctypes.c_char_p]),
        "md5digest_get_values": (ctypes.c_int32, [obj, ctypes.c_char_p]),
        "md5digest_init": (ctypes.c_int32, [obj]),
        "md5digest_final": (ctypes.c_int32, [obj]),
        "md5digest_update": (ctypes.c_int32, [obj, ctypes.c_int32, u8p, ctypes.c_int32]),
        "md5digest_transform": (ctypes.c_int32, [obj, u8p, ctypes.c_int32]),
        "md5digest_long_left_rotate": (ctypes.c_int32, [ctypes.c_int32, ctypes.c_int32]),
        "md5digest_error_message": (ctypes.c_char_p, [ctypes.c_int32]),
        "md5digest_hasher_create": (ctypes.c_int32, [ctypes.POINTER(obj)]),
        "md5digest_hasher_release": (None, [obj]),
        "md5digest_hasher_update": (ctypes.c_int32, [obj, u8p, ctypes.c_size_t]),
        "md5digest_hasher_update_text": (ctypes.c_int32, [obj, u16p, ctypes.c_size_t, ctypes.c_char_p]),
        "md5digest_hasher_hex": (ctypes.c_int32, [obj, ctypes.c_char_p]),
        "md5digest_hasher_digest": (ctypes.c_int32, [obj, u8p]),
        "md5digest_hasher_size": (ctypes.c_int32, [obj, ctypes.POINTER(ctypes.c_uint64)]),
        "md5digest_hasher_reset": (ctypes.c_int32, [obj]),
        "md5digest_digest_file_any": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_char_p]),
        "md5digest_digest_text": (ctypes.c_int32, [u16p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_char_p]),
        "md5digest_etag_file": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_char_p]),
    }
    for name, (res, args) in sig.items():
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return lib


def md5(data):
    return hashlib.md5(data).hexdigest().upper()


def u8(data):
    return (ctypes.c_uint8 * len(data)).from_buffer_copy(data) if data else None


_guarded_maps = []  # kept for the life of the process: ctypes views pin them


def guarded(data):
    """The address of a copy of data that ends where an unreadable page begins, so that reading
    one byte past it faults."""
    page = mmap.PAGESIZE
    size = (len(data) + page - 1) // page * page + page
    m = mmap.mmap(-1, size)
    start = size - page - len(data)
    m[start:start + len(data)] = data
    base = ctypes.addressof(ctypes.c_char.from_buffer(m))
    libc = ctypes.CDLL(None)
    libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
    prot_none = 0
    assert libc.mprotect(base + size - page, page, prot_none) == 0
    _guarded_maps.append(m)
    return base + start


class Object:
    """One component object, released when the test is done with it."""

    def __init__(self):
        self.ptr = ctypes.c_void_p()
        assert LIB.md5digest_create(ctypes.byref(self.ptr)) == 0

    def release(self):
        return LIB.md5digest_release(self.ptr)

    def values(self):
        out = ctypes.create_string_buffer(33)
        assert LIB.md5digest_get_values(self.ptr, out) == 0
        return out.value.decode()

    def register(self, which):
        out = ctypes.create_string_buffer(12)
        status = LIB.md5digest_register(self.ptr, which, out)
        return status, out.value.decode()

    def string(self, text):
        units = text.encode("utf-16-le")
        n = len(units) // 2
        arr = (ctypes.c_uint16 * max(n, 1)).from_buffer_copy(units or b"\0\0")
        out = ctypes.create_string_buffer(33)
        status = LIB.md5digest_digest_str(self.ptr, arr, n, out)
        return status, out.value.decode()

    def file(self, name):
        out = ctypes.create_string_buffer(33)
        status = LIB.md5digest_digest_file(self.ptr, name.encode(), out)
        return status, out.value.decode()

    def update(self, data, length=None, size=None):
        return LIB.md5digest_update(self.ptr, len(data) if length is None else length, u8(data),
                                    len(data) if size is None else size)

    def digest(self, data, pieces):
        assert LIB.md5digest_init(self.ptr) == 0
        at = 0
        for n in pieces:
            assert self.update(data[at:at + n]) == 0
            at += n
        assert LIB.md5digest_final(self.ptr) == 0
        return self.values()


class Component(unittest.TestCase):
    def setUp(self):
        self.obj = Object()

    def tearDown(self):
        self.assertEqual(self.obj.release(), 0)

    def test_new_object_and_registers(self):
        self.assertEqual(self.obj.values(), "0" * 32)
        self.assertEqual(self.obj.register(0), (0, "0"))
        LIB.md5digest_init(self.obj.ptr)
        self.assertEqual([self.obj.register(i)[1] for i in range(4)],
                         ["1732584193", "-271733879", "-1732584194", "271733878"])
        self.assertEqual(self.obj.values(), "0123456789ABCDEFFEDCBA9876543210")
        self.assertEqual(self.obj.register(4)[0], 5)
        self.assertEqual(self.obj.register(-1)[0], 5)

    def test_random_data_and_split_patterns_match_hashlib(self):
        rng = random.Random(1321)
        for _ in range(200):
            data = rng.randbytes(rng.randrange(0, 20000))
            pieces, left = [], len(data)
            while left:
                n = min(left, rng.choice([1, 63, 64, 65, rng.randrange(0, 32768)]))
                pieces.append(n)
                left -= n
            self.assertEqual(self.obj.digest(data, pieces), md5(data))

    def test_strings(self):
        for text in ["", "abc", "message digest", "café €", "x" * 32767]:
            self.assertEqual(self.obj.string(text), (0, md5(text.encode("cp1252"))))
        for text in ["x" * 32768, "中", "\U0001F600"]:
            status, _ = self.obj.string(text)
            self.assertEqual(status, 6)
            self.assertEqual(self.obj.values(), "0123456789ABCDEFFEDCBA9876543210")
        out = ctypes.create_string_buffer(33)
        self.assertEqual(LIB.md5digest_digest_str(self.obj.ptr, None, 0, out), 0)
        self.assertEqual(out.value.decode(), md5(b""))
        self.assertEqual(LIB.md5digest_digest_str(self.obj.ptr, None, 3, out), 5)
        self.assertEqual(LIB.md5digest_digest_str(self.obj.ptr, None, -1, out), 5)
        # The arguments are checked before the length: NULL with a length past the limit is 5.
        self.assertEqual(LIB.md5digest_digest_str(self.obj.ptr, None, 32768, out), 5)

    def test_reads_nothing_past_what_the_result_needs(self):
        text = ctypes.cast(guarded("abc".encode("utf-16-le")), u16p)
        out = ctypes.create_string_buffer(33)
        digest_str = lambda n: LIB.md5digest_digest_str(self.obj.ptr, text, n, out)
        self.assertEqual(digest_str(3), 0)
        self.assertEqual(out.value.decode(), md5(b"abc"))
        for length in [32768, 40000, INT32_MAX]:  # refused by their length alone
            self.assertEqual(digest_str(length), 6)
            self.assertEqual(self.obj.values(), "0123456789ABCDEFFEDCBA9876543210")
        data = ctypes.cast(guarded(b"abc"), u8p)
        LIB.md5digest_init(self.obj.ptr)
        self.assertEqual(LIB.md5digest_update(self.obj.ptr, 40000, data, 3), 9)
        self.assertEqual(LIB.md5digest_transform(self.obj.ptr, data, 3), 9)

    def test_files(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "données.bin")
            data = os.urandom(200_000)
            with open(path, "wb") as f:
                f.write(data)
            self.assertEqual(self.obj.file(path), (0, md5(data)))
            status, _ = self.obj.file(os.path.join(d, "missing"))
            self.assertEqual(status, -errno.ENOENT)
            self.assertEqual(self.obj.file(d)[0], -errno.EISDIR)
            self.assertEqual(LIB.md5digest_error_message(-errno.ENOENT), b"no such file or directory")

    def test_errors_and_the_state_they_leave(self):
        data = os.urandom(40000)
        LIB.md5digest_init(self.obj.ptr)
        self.assertEqual(self.obj.update(data[:32767]), 0)
        LIB.md5digest_init(self.obj.ptr)
        self.assertEqual(self.obj.update(data[:32768]), 6)
        # 512 blocks were compressed: the same registers as 512 transforms.
        after_error = self.obj.values()
        other = Object()
        LIB.md5digest_init(other.ptr)
        for b in range(512):
            self.assertEqual(LIB.md5digest_transform(other.ptr, u8(data[64 * b:64 * b + 64]), 64), 0)
        self.assertEqual(other.values(), after_error)
        self.assertEqual(other.release(), 0)

        LIB.md5digest_init(self.obj.ptr)
        self.assertEqual(self.obj.update(data[:10], length=20), 9)  # buffer shorter than length
        self.assertEqual(self.obj.update(b"abc", length=-1), 5)
        self.assertEqual(LIB.md5digest_transform(self.obj.ptr, u8(data[:63]), 63), 9)
        self.assertEqual(LIB.md5digest_update(self.obj.ptr, 1, None, 5), 5)
        self.assertEqual(LIB.md5digest_update(self.obj.ptr, 0, None, 0), 0)
        self.assertEqual(LIB.md5digest_update(self.obj.ptr, 1, u8(b"a"), -1), 5)
        for status, text in [(0, b"success"), (5, b"invalid argument"), (6, b"overflow"),
                             (9, b"index out of range"), (12345, b"unknown status")]:
            self.assertEqual(LIB.md5digest_error_message(status), text)

    def test_a_text_for_every_status(self):
        for status in [INT32_MIN, INT32_MIN + 1, -100000, -1, 1, 8, 52, 100000, INT32_MAX]:
            text = LIB.md5digest_error_message(status)
            self.assertTrue(text, status)
        self.assertEqual(LIB.md5digest_error_message(INT32_MIN), b"file error")
        self.assertEqual(LIB.md5digest_error_message(INT32_MAX), b"unknown status")

    def test_every_status_with_a_text_is_documented(self):
        with open(os.path.join(SOURCE, "component", "include", "md5digest", "component.h")) as f:
            header = f.read().split("*/")[0]
        with open(os.path.join(SOURCE, "docs", "c-abi.md")) as f:
            page = f.read()
        page = page[:page.index("```")]
        for status in range(1, 1000):
            if LIB.md5digest_error_message(status) != b"unknown status":
                self.assertRegex(header, rf"\b{status}\b", "component.h")
                self.assertRegex(page, rf"\b{status}\b", "docs/c-abi.md")

    def test_rotation(self):
        self.assertEqual(LIB.md5digest_long_left_rotate(-2147483648, 1), 1)
        self.assertEqual(LIB.md5digest_long_left_rotate(0x12345678, -1), 0x12345678)
        self.assertEqual(LIB.md5digest_long_left_rotate(1, 33), 2)


def units(text):
    """text as UTF-16 code units (lone surrogates too), and their number."""
    data = text.encode("utf-16-le", "surrogatepass")
    return (ctypes.c_uint16 * max(len(data) // 2, 1)).from_buffer_copy(data or b"\0\0"), len(data) // 2


def digest_text(text, encoding):
    arr, n = units(text)
    out = ctypes.create_string_buffer(33)
    status = LIB.md5digest_digest_text(arr, n, encoding, out)
    return status, out.value.decode()


def encode(text, codec):
    """Python's codec, with the lone surrogates UTF-16LE keeps and the five bytes Windows-1252
    maps to the characters of their own value, which Python's cp1252 lacks."""
    if codec == "utf-16-le":
        return text.encode(codec, "surrogatepass")
    if codec == "cp1252":
        return b"".join(bytes([ord(c)]) if c in "\x81\x8d\x8f\x90\x9d" else c.encode(codec) for c in text)
    return text.encode(codec)


class Hasher(unittest.TestCase):
    """The hasher and the one-call functions, without the MD5 object's limits."""

    def setUp(self):
        self.h = ctypes.c_void_p()
        self.assertEqual(LIB.md5digest_hasher_create(ctypes.byref(self.h)), 0)

    def tearDown(self):
        LIB.md5digest_hasher_release(self.h)

    def hex(self):
        out = ctypes.create_string_buffer(33)
        self.assertEqual(LIB.md5digest_hasher_hex(self.h, out), 0)
        return out.value.decode()

    def size(self):
        n = ctypes.c_uint64()
        self.assertEqual(LIB.md5digest_hasher_size(self.h, ctypes.byref(n)), 0)
        return n.value

    def test_any_split_matches_hashlib(self):
        rng = random.Random(14)
        for _ in range(100):
            data = rng.randbytes(rng.randrange(0, 200_000))
            LIB.md5digest_hasher_reset(self.h)
            at = 0
            while at < len(data):
                n = rng.choice([1, 55, 63, 64, 65, rng.randrange(0, 100_000)])
                self.assertEqual(LIB.md5digest_hasher_update(self.h, u8(data[at:at + n]), len(data[at:at + n])), 0)
                at += n
            self.assertEqual(self.hex(), md5(data))  # twice: the computation goes on
            self.assertEqual(self.hex(), md5(data))
            self.assertEqual(self.size(), len(data))
            digest = (ctypes.c_uint8 * 16)()
            self.assertEqual(LIB.md5digest_hasher_digest(self.h, digest), 0)
            self.assertEqual(bytes(digest), hashlib.md5(data).digest())
        # More than the MD5 object's 32,767 bytes in one call.
        data = rng.randbytes(1 << 20)
        LIB.md5digest_hasher_reset(self.h)
        self.assertEqual(LIB.md5digest_hasher_update(self.h, u8(data), len(data)), 0)
        self.assertEqual(self.hex(), md5(data))

    def test_text_in_each_encoding_matches_codecs(self):
        texts = ["", "abc", "Grüße", "muñeca", "日本", "\U0001F600", "€‚ƒ„…†‡ˆ‰Š‹ŒŽ\u2018\u2019\u201c\u201d•–—˜™š›œžŸ",
                 "\x81\x8d\x8f\x90\x9d", "x" * 100_000 + "é", "\ud800", "a\udc00b", "\U0001F600\ud83d"]
        encodings = [(None, "utf-8"), (b"", "utf-8"), (b"utf-8", "utf-8"), (b"UTF-8", "utf-8"),
                     (b"65001", "utf-8"), (b"utf-16le", "utf-16-le"), (b"1200", "utf-16-le"),
                     (b"windows-1252", "cp1252"), (b"Windows-1252", "cp1252"), (b"1252", "cp1252")]
        for name, codec in encodings:
            for text in texts:
                try:
                    data = encode(text, codec)
                    expected = (0, md5(data))
                except UnicodeEncodeError:
                    expected = (6, "")
                got = digest_text(text, name)
                self.assertEqual(got if got[0] == 0 else (got[0], ""), expected, (name, text[:20]))
                # The hasher absorbs the same bytes, or none when the text has no code.
                LIB.md5digest_hasher_reset(self.h)
                LIB.md5digest_hasher_update(self.h, u8(b"abc"), 3)
                arr, n = units(text)
                status = LIB.md5digest_hasher_update_text(self.h, arr, n, name)
                self.assertEqual(status, expected[0])
                self.assertEqual(self.hex(), md5(b"abc" + data) if status == 0 else md5(b"abc"))

    def test_unknown_and_unsupported_encodings(self):
        for name in [b"utf8x", b"latin-1", b"utf-16", b"-1252", b"12 52", b"123456", b"caf\xc3\xa9"]:
            self.assertEqual(digest_text("abc", name)[0], 5, name)
        if sys.platform != "win32":  # other code pages need Windows
            for name in [b"932", b"1251", b"437", b"0"]:
                self.assertEqual(digest_text("abc", name)[0], 5, name)
        self.assertEqual(LIB.md5digest_hasher_update_text(self.h, None, 0, b"bogus"), 5)
        self.assertEqual(self.size(), 0)

    def test_null_arguments(self):
        out = ctypes.create_string_buffer(33)
        self.assertEqual(LIB.md5digest_hasher_create(None), 5)
        self.assertEqual(LIB.md5digest_hasher_update(None, None, 0), 5)
        self.assertEqual(LIB.md5digest_hasher_update(self.h, None, 1), 5)
        self.assertEqual(LIB.md5digest_hasher_update(self.h, None, 0), 0)
        self.assertEqual(LIB.md5digest_hasher_update_text(self.h, None, 1, None), 5)
        self.assertEqual(LIB.md5digest_hasher_hex(self.h, None), 5)
        self.assertEqual(LIB.md5digest_hasher_hex(None, out), 5)
        self.assertEqual(LIB.md5digest_hasher_digest(self.h, None), 5)
        self.assertEqual(LIB.md5digest_hasher_size(self.h, None), 5)
        self.assertEqual(LIB.md5digest_hasher_reset(None), 5)
        self.assertEqual(LIB.md5digest_digest_text(None, 1, None, out), 5)
        self.assertEqual(LIB.md5digest_digest_text(None, 0, None, None), 5)
        self.assertEqual(LIB.md5digest_digest_text(None, 0, None, out), 0)
        self.assertEqual(out.value.decode(), md5(b""))
        self.assertEqual(LIB.md5digest_digest_file_any(None, out), 5)
        self.assertEqual(LIB.md5digest_digest_file_any(b"x", None), 5)
        LIB.md5digest_hasher_release(None)

    def test_lengths_no_memory_holds(self):
        # Past SIZE_MAX / 2 code units the byte count would wrap to a few bytes.
        arr, _ = units("abc")
        out = ctypes.create_string_buffer(33)
        too_long = ctypes.c_size_t(-1).value // 2 + 2  # doubled, 2 bytes: one code unit
        for name in [b"utf-16le", b"utf-8", b"windows-1252"]:
            self.assertEqual(LIB.md5digest_digest_text(arr, too_long, name, out), 5, name)
            self.assertEqual(LIB.md5digest_hasher_update_text(self.h, arr, too_long, name), 5, name)
            self.assertEqual(self.size(), 0)

    def test_sparse_file_past_4_gib(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "grande-ñ.bin")
            size = 4 * 2**30 + 4096
            marker_at = 4 * 2**30 + 7  # read at an offset a 32-bit counter would wrap
            with open(path, "wb") as f:
                f.truncate(size)
                f.seek(marker_at)
                f.write(b"past 4 GiB")
            expected = hashlib.md5()
            zeros = bytes(1 << 20)
            left = marker_at
            while left:
                expected.update(zeros[:min(left, len(zeros))])
                left -= min(left, len(zeros))
            expected.update(b"past 4 GiB" + bytes(size - marker_at - 10))
            out = ctypes.create_string_buffer(33)
            self.assertEqual(LIB.md5digest_digest_file_any(path.encode(), out), 0)
            self.assertEqual(out.value.decode(), expected.hexdigest().upper())
            self.assertEqual(LIB.md5digest_digest_file_any(os.path.join(d, "missing").encode(), out),
                             -errno.ENOENT)


def read_vectors():
    """The shared vectors as (digest, message bytes)."""
    vectors = [(digest, text.encode("ascii")) for digest, text in oracles.read_vectors()]
    assert vectors
    return vectors


class Vectors(unittest.TestCase):
    """The vectors the C++ and COM tests share, through the MD5 object and the hasher."""

    def test_every_vector_through_the_object_and_the_hasher(self):
        obj = Object()
        h = ctypes.c_void_p()
        self.assertEqual(LIB.md5digest_hasher_create(ctypes.byref(h)), 0)
        try:
            for digest, message in read_vectors():
                with self.subTest(length=len(message)):
                    self.assertEqual(md5(message), digest)  # the file against hashlib
                    # The object takes at most 32,767 bytes a call from an empty buffer.
                    self.assertEqual(obj.digest(message, [4096] * (len(message) // 4096) +
                                                [len(message) % 4096]), digest)
                    if len(message) <= 32767:
                        self.assertEqual(obj.string(message.decode("ascii")), (0, digest))
                    LIB.md5digest_hasher_reset(h)
                    self.assertEqual(LIB.md5digest_hasher_update(h, u8(message), len(message)), 0)
                    out = ctypes.create_string_buffer(33)
                    self.assertEqual(LIB.md5digest_hasher_hex(h, out), 0)
                    self.assertEqual(out.value.decode(), digest)
        finally:
            LIB.md5digest_hasher_release(h)
            self.assertEqual(obj.release(), 0)


def s3_etag(path, part_size):
    """The ETag S3 gives an upload in parts of part_size bytes, as the AWS CLI sizes them."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        if size < part_size:
            return hashlib.md5(f.read()).hexdigest().upper()
        while -(-size // part_size) > 10000:
            part_size *= 2
        parts = [hashlib.md5(f.read(part_size)).digest() for _ in range(-(-size // part_size))]
    return f"{hashlib.md5(b''.join(parts)).hexdigest().upper()}-{len(parts)}"


class ETag(unittest.TestCase):
    def etag(self, path, part_size):
        out = ctypes.create_string_buffer(40)
        status = LIB.md5digest_etag_file(path.encode(), part_size, out)
        self.assertEqual(status, 0, LIB.md5digest_error_message(status))
        return out.value.decode()

    def test_part_boundaries_match_hashlib(self):
        # Parts shorter and longer than one chunk of a lane's reading (32 KiB), not whole
        # blocks, more parts than lanes, a last part of a few bytes.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "f")
            for part in (5000, 100_003):
                for size in (0, 1, part - 1, part, part + 1, 3 * part, 16 * part, 17 * part + 1,
                             20 * part + 3):
                    with self.subTest(part=part, size=size):
                        with open(path, "wb") as f:
                            f.write(random.Random(size).randbytes(size))
                        self.assertEqual(self.etag(path, part), s3_etag(path, part))

    def test_default_part_size_is_8_mib(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "f")
            for size, parts in ((8 << 20) - 1, None), (8 << 20, 1), ((8 << 20) + 1, 2):
                with self.subTest(size=size):
                    with open(path, "wb") as f:
                        f.write(random.Random(size).randbytes(size))
                    etag = self.etag(path, 0)
                    self.assertEqual(etag, s3_etag(path, 8 << 20))
                    self.assertEqual(etag.partition("-")[2], str(parts) if parts else "")

    def test_part_size_doubled_past_10000_parts(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "sparse")
            for size, parts in (10000 * 1024, 10000), (10000 * 1024 + 1, 5001):
                with self.subTest(size=size):
                    with open(path, "wb") as f:
                        f.truncate(size)
                        f.seek(size // 3)
                        f.write(b"data")
                    etag = self.etag(path, 1024)
                    self.assertEqual(etag, s3_etag(path, 1024))
                    self.assertTrue(etag.endswith(f"-{parts}"), etag)

    def test_errors(self):
        out = ctypes.create_string_buffer(40)
        self.assertEqual(LIB.md5digest_etag_file(None, 0, out), 5)
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(LIB.md5digest_etag_file(d.encode(), 0, None), 5)
            self.assertEqual(LIB.md5digest_etag_file(os.path.join(d, "missing").encode(), 0, out),
                             -errno.ENOENT)
            self.assertEqual(LIB.md5digest_etag_file(d.encode(), 0, out), -errno.EISDIR)


class Lifetime(unittest.TestCase):
    def test_reference_counting_and_unload(self):
        self.assertEqual(LIB.md5digest_can_unload_now(), 1)
        a, b = Object(), Object()
        self.assertEqual(LIB.md5digest_can_unload_now(), 0)
        self.assertEqual(LIB.md5digest_add_ref(a.ptr), 2)
        self.assertEqual(a.release(), 1)
        self.assertEqual(a.release(), 0)
        self.assertEqual(LIB.md5digest_can_unload_now(), 0)
        self.assertEqual(b.release(), 0)
        self.assertEqual(LIB.md5digest_can_unload_now(), 1)
        h = ctypes.c_void_p()
        self.assertEqual(LIB.md5digest_hasher_create(ctypes.byref(h)), 0)
        self.assertEqual(LIB.md5digest_can_unload_now(), 0)  # a hasher is alive
        LIB.md5digest_hasher_release(h)
        self.assertEqual(LIB.md5digest_can_unload_now(), 1)
        self.assertEqual(LIB.md5digest_release(None), 0)
        self.assertEqual(LIB.md5digest_add_ref(None), 0)

    def test_null_arguments(self):
        out = ctypes.create_string_buffer(33)
        self.assertEqual(LIB.md5digest_create(None), 5)
        for call in [lambda: LIB.md5digest_init(None), lambda: LIB.md5digest_final(None),
                     lambda: LIB.md5digest_get_values(None, out),
                     lambda: LIB.md5digest_register(None, 0, out),
                     lambda: LIB.md5digest_digest_file(None, b"x", out),
                     lambda: LIB.md5digest_digest_str(None, None, 0, out),
                     lambda: LIB.md5digest_update(None, 0, None, 0),
                     lambda: LIB.md5digest_transform(None, None, 0)]:
            self.assertEqual(call(), 5)
        o = Object()
        self.assertEqual(LIB.md5digest_get_values(o.ptr, None), 5)
        self.assertEqual(LIB.md5digest_register(o.ptr, 0, None), 5)
        self.assertEqual(LIB.md5digest_digest_file(o.ptr, None, out), 5)
        self.assertEqual(LIB.md5digest_digest_file(o.ptr, b"x", None), 5)
        self.assertEqual(o.release(), 0)

    def test_objects_from_several_threads(self):
        failures = []

        def work(seed):
            rng = random.Random(seed)
            obj = Object()
            try:
                for _ in range(100):
                    data = rng.randbytes(rng.randrange(0, 5000))
                    if obj.digest(data, [len(data)]) != md5(data):
                        failures.append(seed)
            finally:
                obj.release()

        threads = [threading.Thread(target=work, args=(s,)) for s in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(LIB.md5digest_can_unload_now(), 1)


if __name__ == "__main__":
    LIB = load(sys.argv.pop(1))
    unittest.main()
