"""The trees of files the shell benchmarks time, made in a scratch folder:
    python3 trees.py WORK TREE...
small: 20,000 files of 4 KiB in 100 folders; mixed: 100,000 files of 0-4 KiB in 100 folders;
large: 64 files of 16 MiB; thousand: 1,000 files of 1-4 KiB; one: a file of 1 GiB. The sizes
come from one seeded generator, so every script times the same trees."""
import os
import random
import sys


def small(work, rng):
    for d in range(100):
        os.makedirs(f"{work}/small/d{d:03}")
        for i in range(200):
            with open(f"{work}/small/d{d:03}/f{i:03}", "wb") as f:
                f.write(os.urandom(4096))


def mixed(work, rng):
    for d in range(100):
        os.makedirs(f"{work}/mixed/d{d:03}")
        for i in range(1000):
            with open(f"{work}/mixed/d{d:03}/f{i:04}", "wb") as f:
                f.write(os.urandom(rng.randint(0, 4096)))


def large(work, rng):
    os.makedirs(f"{work}/large")
    for i in range(64):
        with open(f"{work}/large/f{i:02}", "wb") as f:
            f.write(os.urandom(16 << 20))


def thousand(work, rng):
    os.makedirs(f"{work}/thousand")
    for i in range(1000):
        with open(f"{work}/thousand/f{i:03}", "wb") as f:
            f.write(os.urandom(rng.randint(1024, 4096)))


def one(work, rng):
    with open(f"{work}/one", "wb") as f:
        for _ in range(64):
            f.write(os.urandom(16 << 20))


TREES = {"small": small, "mixed": mixed, "large": large, "thousand": thousand, "one": one}

if __name__ == "__main__":
    work, trees = sys.argv[1], sys.argv[2:]
    for name in trees:
        TREES[name](work, random.Random(f"{name}"))
