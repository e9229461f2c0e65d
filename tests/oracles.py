"""What the Python tests compare against, from Python's own hashlib: the MD5 of bytes as the
tool and the component print it, the ETag S3 gives an upload, and the shared vectors of
tests/vectors/md5.txt."""
import hashlib
import os

VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vectors", "md5.txt")


def md5(data: bytes) -> str:
    return hashlib.md5(data).hexdigest().upper()


def s3_etag(data: bytes, part: int, threshold: int = None) -> str:
    """The ETag S3 gives an upload of data in parts of part bytes, as the AWS CLI sizes them:
    whole below threshold (by default the part size), the part size doubled until at most
    10,000 parts."""
    if len(data) < (part if threshold is None else threshold):
        return md5(data)
    while -(-len(data) // part) > 10000:
        part *= 2
    parts = [hashlib.md5(data[i:i + part]).digest() for i in range(0, len(data), part)]
    return f"{md5(b''.join(parts))}-{len(parts)}"


def read_vectors(path=VECTORS):
    """(digest, message text) for each line of the shared vectors: a digest, a length and a
    text repeated to that length."""
    vectors = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            digest, length, *text = line.split(" ", 2)
            text = text[0] if text else ""
            length = int(length)
            message = (text * (length // max(len(text), 1) + 1))[:length]
            assert len(message) == length, line
            vectors.append((digest, message))
    return vectors
