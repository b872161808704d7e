#!/usr/bin/env python3
"""Decodes the events of an FCS file with numpy, from a layout the caller states.

  fcs_events_numpy.py FILE LAYOUT.json OUT

The layout is what the caller knows of the file, not what its keywords say:
  {"start": 1377, "events": 94569, "order": "<" or ">",
   "types": ["u2", "u2", "u4", ...] (every parameter: u1, u2, u3, u4, f4 or f8),
   "masks": [1023, ...] (integer data, one per parameter; omitted: none),
   "log": {"2": [decades, zero, range], ...} (parameters by zero-based number),
   "columns": [0, 1, 3]}          (the parameters to write, in order)
OUT receives, column after column, each value as a little-endian 32-bit float.
The file is read as bytes and decoded by numpy alone; this is the reference
the reader's tests compare with.
"""
import json
import sys

import numpy as np


def main():
    path, layout_path, out_path = sys.argv[1:4]
    with open(layout_path) as f:
        layout = json.load(f)
    data = np.fromfile(path, dtype=np.uint8)
    order = layout["order"]
    columns = layout["columns"]
    types = layout["types"]
    # numpy has no 3-byte integer: such a value is its three bytes, put together below.
    record = np.dtype([("p%d" % j, ("u1", (3,)) if t == "u3" else order + t) for j, t in enumerate(types)])
    events = layout["events"]
    rows = np.frombuffer(data.tobytes(), dtype=record, count=events, offset=layout["start"])
    masks = layout.get("masks")
    logs = {int(k): v for k, v in layout.get("log", {}).items()}
    out = []
    for j in columns:
        raw = rows["p%d" % j]
        if types[j] == "u3":
            b = raw.astype(np.uint32)
            lo, hi = (0, 2) if order == "<" else (2, 0)
            raw = b[:, lo] | (b[:, 1] << 8) | (b[:, hi] << 16)
        if raw.dtype.kind == "u" and masks is not None:
            raw = raw & raw.dtype.type(masks[j])
        values = raw.astype(np.float32)
        if j in logs:
            decades, zero, rng = logs[j]
            with np.errstate(over="ignore"):
                values = (zero * np.power(10.0, values.astype(np.float64) * decades / rng)).astype(np.float32)
        out.append(values.astype("<f4").tobytes())
    with open(out_path, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
