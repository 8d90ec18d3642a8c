#!/usr/bin/env python3
"""Test areas in every storage order the map pictures tell apart, as Kelvora JSON.

Writes one member document (format kelvora/1, one test area) per size and
variant into OUTDIR, named SIZE-VARIANT.json (e.g. 060x060-shuffled.json),
for `kelvora-cli import`. The JSON reader keeps the points in the order
listed, duplicates included, so each file holds exactly the storage order
its name says.

Variants, on a grid of COLUMNS x ROWS cells at spacings 10 x 20 cm:
  rows       the full grid row by row from cell (0, 0), as an instrument stores it
  columns    the full grid column by column
  reversed   the full grid, last point first
  shuffled   the full grid in a random order
  repeated   row by row, then about 8 % of the cells measured again (new
             readings appended in a random order, some cells three times)
  extended   row by row, then points of a new row below and a new column
             right appended in a random order
  ragged     row by row with the last row cut off halfway
  offset     row by row over a rectangle that starts at row 2, column 3
  offgrid    row by row with about 4 % of the positions moved off the grid
  gaps       row by row with about 10 % of the points and a block missing
  negative   row by row from row -3, column -4 (negative positions)
  zero-spacing      the full grid row by row with spacing X 0 (one column)
  negative-spacing  row by row upwards (Y <= 0) at spacing Y -20
  gradient-rows, gradient-shuffled
             the grid of a gradient test (test type 1), readings 0..320 mV

Readings: a smooth ridge from +20 to -560 mV with +-12 mV of noise, so every
fine and coarse band of the colour scale is used, and a few points set to
the band boundaries exactly (-50 / -51, -100 / -101, -200, -350, -400 /
-401, 0 / -1). Everything comes from a fixed seed: the same command writes
the same files.
"""

import argparse
import json
import math
import os
import random
import sys

SPACING_X = 10
SPACING_Y = 20
# 45 x 45 and 60 x 60 lie either side of 2048 points, where the spectrum
# starts to fill its cells on a layer even when they are large.
DEFAULT_SIZES = ["7x5", "45x45", "60x60", "300x300"]
# Over 2^20 points: the most points in no order the maps sort into bands first.
LARGE_SIZES = ["1100x1000"]

POTENTIAL_EDGES = [0, -1, -49, -50, -51, -99, -100, -101, -200, -201, -350, -351, -400, -401]
GRADIENT_EDGES = [49, 50, 74, 75, 149, 150, 151, 199, 200, 201, 249, 250]


def potential_field(columns, rows):
    """The ridge without noise, row by row: 0 at the crest, 1 in the troughs,
    mapped to +20 .. -560 mV."""
    field = []
    for r in range(rows):
        fy = r / max(1, rows - 1)
        bend = -0.5 + 0.18 * math.sin(2.0 * math.pi * fy * 1.5)
        slope = 0.25 * fy
        for c in range(columns):
            u = c / max(1, columns - 1) + bend
            depth = min(1.0, max(0.0, 0.8 * (1.0 - math.exp(-(u * u) / 0.15)) + slope))
            field.append(20.0 - 580.0 * depth)
    return field, -560.0, 20.0, 12.0


def gradient_field(columns, rows):
    """A hot spot of 320 mV falling to 0 around it."""
    field = []
    for r in range(rows):
        dy = r / max(1, rows - 1) - 0.6
        for c in range(columns):
            dx = c / max(1, columns - 1) - 0.35
            field.append(320.0 * math.exp(-(dx * dx + dy * dy) / 0.08))
    return field, 0.0, 320.0, 10.0


_FIELDS = {}


def readings(kind, columns, rows, rng):
    """The readings of the grid row by row, with this variant's own noise."""
    key = (kind, columns, rows)
    if key not in _FIELDS:
        _FIELDS.clear()
        _FIELDS[key] = (potential_field if kind == 0 else gradient_field)(columns, rows)
    field, low, high, noise = _FIELDS[key]
    rand = rng.random
    return [int(round(min(high, max(low, v + noise * (2.0 * rand() - 1.0))))) for v in field]


def grid_points(kind, columns, rows, rng, first_row=0, first_column=0):
    """The full grid row by row from (first_row, first_column)."""
    values = readings(kind, columns, rows, rng)
    return [[(first_column + k % columns) * SPACING_X, (first_row + k // columns) * SPACING_Y, v]
            for k, v in enumerate(values)]


def set_band_edges(points, kind, rng):
    edges = POTENTIAL_EDGES if kind == 0 else GRADIENT_EDGES
    for value in edges:
        points[rng.randrange(len(points))][2] = value


def variant(name, columns, rows, rng):
    """The points of one variant, its test type and its spacings."""
    kind = 1 if name.startswith("gradient-") else 0
    order = name[len("gradient-"):] if kind == 1 else name
    if order == "offset":
        points = grid_points(kind, columns, rows, rng, 2, 3)
    elif order == "negative":
        points = grid_points(kind, columns, rows, rng, -3, -4)
    else:
        points = grid_points(kind, columns, rows, rng)
    set_band_edges(points, kind, rng)
    n = len(points)

    if order in ("rows", "offset", "negative"):
        pass
    elif order == "columns":
        points.sort(key=lambda p: (p[0], p[1]))
    elif order == "reversed":
        points.reverse()
    elif order == "shuffled":
        rng.shuffle(points)
    elif order == "repeated":
        again = rng.sample(range(n), max(1, n * 8 // 100))
        again += again[: max(1, len(again) // 10)]  # some cells a third time
        rng.shuffle(again)
        for k in again:
            x, y, v = points[k]
            points.append([x, y, max(-560, min(20, v + rng.choice([-90, -40, 35, 80])))])
    elif order == "ragged":
        del points[max(1, n - max(1, columns // 2)):]
    elif order == "offgrid":
        for k in rng.sample(range(n), max(1, n * 4 // 100)):
            if rng.random() < 0.5:
                points[k][0] += rng.choice([1, 3, SPACING_X // 2, -7])
            else:
                points[k][1] += rng.choice([1, 9, SPACING_Y // 2, -13])
    elif order == "gaps":
        drop = set(rng.sample(range(n), max(1, n // 10)))
        bc, br = columns // 3, rows // 3
        for r in range(br, br + max(1, rows // 5)):
            for c in range(bc, bc + max(1, columns // 4)):
                drop.add(r * columns + c)
        drop.discard(n - 1)  # the extent stays that of the full grid
        points = [p for k, p in enumerate(points) if k not in drop]
    elif order == "extended":
        # Measured later: part of a new row below and of a new column right.
        extra = [[c * SPACING_X, rows * SPACING_Y] for c in rng.sample(range(columns), max(1, columns // 3))]
        extra += [[columns * SPACING_X, r * SPACING_Y] for r in rng.sample(range(rows), max(1, rows // 3))]
        rng.shuffle(extra)
        points += [[x, y, rng.randint(-560, 20)] for x, y in extra]
    elif order == "zero-spacing":
        return kind, points, (0, SPACING_Y)
    elif order == "negative-spacing":
        # Rows upwards at a negative spacing: cells of positive rows, no data rows.
        points = [[x, -y, v] for x, y, v in points]
        return kind, points, (SPACING_X, -SPACING_Y)
    else:
        raise ValueError("unknown variant " + name)
    return kind, points, (SPACING_X, SPACING_Y)


VARIANTS = ["rows", "columns", "reversed", "shuffled", "repeated", "extended", "ragged", "offset", "offgrid", "gaps",
            "negative", "zero-spacing", "negative-spacing", "gradient-rows", "gradient-shuffled"]


def write_document(path, number, description, kind, points, spacing):
    area = {
        "areaNumber": number,
        "description": description,
        "testDate": "2025年06月02日",
        "pointCount": len(points),
        "spacingX": spacing[0],
        "spacingY": spacing[1],
        "testType": kind,
        "temperature": 18.5,
        "selected": 1,
        "points": points,
    }
    with open(path, "w", encoding="utf-8") as f:
        # Compact, one point a line: readable and not huge at 1 M points.
        head = json.dumps({k: v for k, v in area.items() if k != "points"}, ensure_ascii=False)[:-1]
        f.write('{"format":"kelvora/1","areas":[' + head + ',"points":[\n')
        f.write(",\n".join("[%d,%d,%d]" % tuple(p) for p in points))
        f.write("\n]}]}\n")


def parse_size(text):
    c, r = text.lower().split("x")
    columns, rows = int(c), int(r)
    if columns < 1 or rows < 1:
        raise ValueError(text)
    return columns, rows


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    ap.add_argument("--large", action="store_true", help="add " + ", ".join(LARGE_SIZES))
    ap.add_argument("--sizes", help="COLUMNSxROWS,... instead of " + ",".join(DEFAULT_SIZES))
    ap.add_argument("--variants", help="a comma-separated subset of " + ",".join(VARIANTS))
    ap.add_argument("--seed", type=int, default=20250602)
    args = ap.parse_args(argv)

    sizes = args.sizes.split(",") if args.sizes else list(DEFAULT_SIZES)
    if args.large:
        sizes += LARGE_SIZES
    names = args.variants.split(",") if args.variants else VARIANTS
    for name in names:
        if name not in VARIANTS:
            ap.error("unknown variant " + name)
    os.makedirs(args.outdir, exist_ok=True)
    for size in sizes:
        columns, rows = parse_size(size)
        for name in names:
            # One generator per file, so a subset writes the same files.
            rng = random.Random("%d/%s/%s" % (args.seed, size, name))
            kind, points, spacing = variant(name, columns, rows, rng)
            tag = "%03dx%03d-%s" % (columns, rows, name)
            write_document(os.path.join(args.outdir, tag + ".json"), "%04d" % (VARIANTS.index(name) + 1),
                           "%s %dx%d" % (name, columns, rows), kind, points, spacing)
            print(tag)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
