#!/usr/bin/env python3
"""Times contourpy's serial line algorithm on the grids contour_bench uses.

For each shape (N for a square of N x N readings, ROWSxCOLUMNS for any
other, with a trailing w for contour_bench's waves) the grid is written by `contour_bench --write-grid ROWS COLUMNS FILE`
(so both programs contour the same readings), then a serial contour
generator is made and asked for the lines of the five levels; the time of
one such round (generator included) is reported as the median of several,
in milliseconds, next to the line and point counts.

    contourpy_compare.py CONTOUR_BENCH [SHAPE ...]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import contourpy
import numpy as np

LEVELS = (-100, -200, -300, -400, -500)


def shape_of(text):
    waves = text.endswith("w")
    rows, _, columns = text.rstrip("w").partition("x")
    return int(rows), int(columns or rows), waves


def grid_of(bench, rows, columns, waves, folder):
    path = os.path.join(folder, f"grid{rows}x{columns}{'w' if waves else ''}.bin")
    subprocess.run([bench, "--write-grid", str(rows), str(columns), path] + (["waves"] if waves else []), check=True)
    z = np.fromfile(path, dtype="<i4")
    if z.size != rows * columns:
        raise SystemExit(f"contourpy_compare: {path} holds {z.size} readings, not {rows * columns}")
    return z.reshape(rows, columns).astype(np.float64)


def one_round(z):
    gen = contourpy.contour_generator(z=z, name="serial", line_type="Separate", corner_mask=False)
    return [gen.lines(level) for level in LEVELS]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bench = sys.argv[1]
    shapes = [shape_of(s) for s in sys.argv[2:]] or [
        (100, 100, False), (300, 300, False), (1000, 1000, False), (2000, 2000, False),
        (10, 50000, False), (50000, 10, False), (707, 707, True), (10, 50000, True), (50000, 10, True)]
    print(f"contourpy {contourpy.__version__}, serial, line_type Separate, levels {LEVELS}")
    print(f"{'shape':>12} {'ms':>10} {'lines':>8} {'points':>10} {'rounds':>7}")
    with tempfile.TemporaryDirectory() as folder:
        for rows, columns, waves in shapes:
            z = grid_of(bench, rows, columns, waves, folder)
            result = one_round(z)  # warm-up
            rounds = max(5, min(200, int(2e7 // (rows * columns))))
            times = []
            for _ in range(rounds):
                start = time.perf_counter()
                result = one_round(z)
                times.append((time.perf_counter() - start) * 1e3)
            lines = sum(len(level) for level in result)
            points = sum(len(line) for level in result for line in level)
            shape = f"{rows}x{columns}{' waves' if waves else ''}"
            print(f"{shape:>12} {statistics.median(times):>10.3f} {lines:>8} {points:>10} {rounds:>7}")


if __name__ == "__main__":
    main()
