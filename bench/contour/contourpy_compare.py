#!/usr/bin/env python3
"""Times contourpy's serial line algorithm on the grids contour_bench uses.

For each size the grid is written by `contour_bench --write-grid N FILE`
(so both programs contour the same readings), then a serial contour
generator is made and asked for the lines of the five levels; the time of
one such round (generator included) is reported as the median of several,
in milliseconds, next to the line and point counts.

    contourpy_compare.py CONTOUR_BENCH [SIZE ...]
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


def grid_of(bench, n, folder):
    path = os.path.join(folder, f"grid{n}.bin")
    subprocess.run([bench, "--write-grid", str(n), path], check=True)
    z = np.fromfile(path, dtype="<i4")
    if z.size != n * n:
        raise SystemExit(f"contourpy_compare: {path} holds {z.size} readings, not {n * n}")
    return z.reshape(n, n).astype(np.float64)


def one_round(z):
    gen = contourpy.contour_generator(z=z, name="serial", line_type="Separate", corner_mask=False)
    return [gen.lines(level) for level in LEVELS]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bench = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [100, 300, 1000, 2000]
    print(f"contourpy {contourpy.__version__}, serial, line_type Separate, levels {LEVELS}")
    print(f"{'size':>6} {'ms':>10} {'lines':>8} {'points':>10} {'rounds':>7}")
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            z = grid_of(bench, n, folder)
            result = one_round(z)  # warm-up
            rounds = max(5, min(200, int(2e7 // (n * n))))
            times = []
            for _ in range(rounds):
                start = time.perf_counter()
                result = one_round(z)
                times.append((time.perf_counter() - start) * 1e3)
            lines = sum(len(level) for level in result)
            points = sum(len(line) for level in result for line in level)
            print(f"{n:>5}² {statistics.median(times):>10.3f} {lines:>8} {points:>10} {rounds:>7}")


if __name__ == "__main__":
    main()
