"""A row of the table that make bench writes (bench/all.sh): added to the file that
LCDPAGE_BENCH_ROWS names, when it names one, as bench/by-turns.sh's bench_row adds it."""

import os


def add(path, lcdpage, peer="", ratio="", floor="", floor_ratio="", memory="", targets="",
        met=True):
    rows = os.environ.get("LCDPAGE_BENCH_ROWS")
    if rows:
        with open(rows, "a", encoding="utf-8") as out:
            out.write("\t".join([path, lcdpage, peer, ratio, floor, floor_ratio, memory,
                                 targets, "1" if met else "0"]) + "\n")
