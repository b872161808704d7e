#!/usr/bin/env python3
"""Population statistics of FCS files by channel name, read with numpy alone.

  fcs-stats-numpy.py REQUEST.json

REQUEST names the files, the gates of each and the channels to measure:
  {"samples": {"NAME": {"path": "/…/G11.fcs",
                        "gates": [{"path": "Cells", "type": "rect", "x": "FSC-H", "y": "SSC-H",
                                   "x0": 1.5, "x1": 9.5, "y0": 1.5, "y1": 9.5},
                                  {"path": "Cells/High", "type": "range", "x": "SSC-H", "x0": 5.5, "x1": 9.5},
                                  {"path": "Tri", "type": "poly", "x": "FSC-H", "y": "SSC-H",
                                   "points": [[1, 1], [9, 1], [5, 9]]}],
                        "channels": ["FSC-H", "SSC-H"]}}}
A gate's path is its parent's path, "/" and its name; bounds are in the
channel's values and inclusive, a polygon's inside is by the even-odd rule.
Channels are named by $PnN.

Prints a JSON object: for every sample, for "ungated" and every gate path,
"count" and, per channel, "median", "mean", "sd" and "geomean" (null where
the population has no values, or for geomean no positive one).

The file is read from its bytes here: HEADER, TEXT, integer (8 to 32 bits,
masked to $PnR), float or double DATA in either byte order, log-amplified
integer parameters ($PnE), and compensation by $SPILLOVER or SPILL (the
events' spillover channels times the matrix's inverse). This is the
reference the program's statistics are held to; it shares no code with it.
"""
import json
import sys

import numpy as np


def read_text(data, start, end):
    raw = data[start:end + 1].decode("latin-1")
    delim = raw[0]
    fields = []
    cur = []
    i = 1
    while i < len(raw):
        c = raw[i]
        if c == delim:
            if i + 1 < len(raw) and raw[i + 1] == delim:
                cur.append(delim)
                i += 2
                continue
            fields.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    if cur:
        fields.append("".join(cur))
    return {fields[k].strip().upper(): fields[k + 1] for k in range(0, len(fields) - 1, 2)}


def read_fcs(path):
    data = open(path, "rb").read()
    text_start = int(data[10:18])
    text_end = int(data[18:26])
    kw = read_text(data, text_start, text_end)
    data_start = int(data[26:34] or 0)
    data_end = int(data[34:42] or 0)
    if data_start == 0 and "$BEGINDATA" in kw:
        data_start = int(kw["$BEGINDATA"])
        data_end = int(kw["$ENDDATA"])
    n = int(kw["$PAR"])
    tot = int(kw["$TOT"])
    dtype = kw["$DATATYPE"].strip().upper()
    order = "<" if kw["$BYTEORD"].strip().startswith("1") else ">"
    names = [kw.get("$P%dN" % (i + 1), "P%d" % (i + 1)).strip() for i in range(n)]
    bits = [int(kw["$P%dB" % (i + 1)]) for i in range(n)]
    ranges = [float(kw.get("$P%dR" % (i + 1), "0")) for i in range(n)]
    body = np.frombuffer(data, dtype=np.uint8, count=data_end - data_start + 1, offset=data_start)
    columns = []
    if dtype in ("F", "D"):
        t = order + ("f4" if dtype == "F" else "f8")
        values = np.frombuffer(body.tobytes(), dtype=t, count=tot * n).reshape(tot, n)
        columns = [values[:, j].astype(np.float32) for j in range(n)]
    else:
        widths = [b // 8 for b in bits]
        record = sum(widths)
        rows = body[:tot * record].reshape(tot, record).astype(np.uint64)
        at = 0
        for j in range(n):
            w = widths[j]
            v = np.zeros(tot, dtype=np.uint64)
            for k in range(w):
                byte = rows[:, at + k] if order == "<" else rows[:, at + w - 1 - k]
                v |= byte << np.uint64(8 * k)
            at += w
            r = int(ranges[j])
            if r > 0:
                mask = (1 << (r - 1).bit_length()) - 1
                v &= np.uint64(mask)
            col = v.astype(np.float64)
            e = kw.get("$P%dE" % (j + 1), "0,0").split(",")
            decades, zero = float(e[0]), float(e[1]) if len(e) > 1 else 0.0
            if decades > 0:
                zero = zero if zero > 0 else 1.0
                col = zero * np.power(10.0, decades * col / ranges[j])
            columns.append(col.astype(np.float32))
    spill = kw.get("$SPILLOVER") or kw.get("SPILL")
    if spill:
        items = [s.strip() for s in spill.split(",")]
        m = int(items[0])
        spill_names = items[1:1 + m]
        matrix = np.array([float(x) for x in items[1 + m:1 + m + m * m]], dtype=np.float64).reshape(m, m)
        index = [names.index(s) for s in spill_names]
        raw = np.stack([columns[j].astype(np.float64) for j in index], axis=1)
        comp = raw @ np.linalg.inv(matrix)
        for k, j in enumerate(index):
            columns[j] = comp[:, k].astype(np.float32)
    return names, columns


def in_polygon(x, y, points):
    """Even-odd rule: a ray to the right crosses the outline an odd number of times."""
    inside = np.zeros(x.shape, dtype=bool)
    n = len(points)
    for i in range(n):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
        if y1 == y2:
            continue
        crosses = (y1 > y) != (y2 > y)
        at = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
        inside ^= crosses & (x < at)
    return inside


def stats(values):
    v = values[np.isfinite(values)].astype(np.float64)
    if v.size == 0:
        return {"median": None, "mean": None, "sd": None, "geomean": None}
    positive = v[v > 0]
    return {
        "median": float(np.median(v)),
        "mean": float(np.mean(v)),
        "sd": float(np.std(v, ddof=1)) if v.size > 1 else 0.0,
        "geomean": float(np.exp(np.mean(np.log(positive)))) if positive.size else None,
    }


def main():
    request = json.load(open(sys.argv[1]))
    out = {}
    for name, sample in request["samples"].items():
        names, columns = read_fcs(sample["path"])
        column = {n: columns[j] for j, n in enumerate(names)}
        everything = np.ones(columns[0].shape[0], dtype=bool)
        masks = {"ungated": everything}
        for gate in sample.get("gates", []):
            parent = gate["path"].rsplit("/", 1)[0] if "/" in gate["path"] else None
            inside = masks[parent].copy() if parent else everything.copy()
            x = column[gate["x"]]
            if gate["type"] == "poly":
                inside &= in_polygon(x.astype(np.float64), column[gate["y"]].astype(np.float64), gate["points"])
                masks[gate["path"]] = inside
                continue
            inside &= (x >= gate["x0"]) & (x <= gate["x1"])
            if gate["type"] == "rect":
                y = column[gate["y"]]
                inside &= (y >= gate["y0"]) & (y <= gate["y1"])
            masks[gate["path"]] = inside
        result = {}
        for path, inside in masks.items():
            entry = {"count": int(inside.sum())}
            for channel in sample.get("channels", []):
                entry[channel] = stats(column[channel][inside])
            result[path] = entry
        out[name] = result
    json.dump(out, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
