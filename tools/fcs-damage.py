#!/usr/bin/env python3
"""Damages copies of real FCS files and reports every copy that a reader of
this program loads silently with events other than the original's.

    tools/fcs-damage.py [--copies N] [--seed S] [--bin DIR] [--keep DIR]
                        [--window-every K] [--jobs J] [FILE ...]

Each copy gets one or two damages, drawn with the seed (the same seed writes
the same copies): the file cut short; a digit, or the whole value, of a HEADER
offset changed; a keyword's value changed (a digit, blanks, 'x00', nothing,
plus or minus one, other text); a keyword renamed; a delimiter lost, doubled
or replaced; a byte of HEADER or TEXT overwritten; the spillover matrix with
an entry holding a letter, an item more or fewer, or a detector renamed; a
logarithmic $PnE on floating-point data; a value one byte longer or shorter
with every offset kept (its own category where the file ends in a checksum).
The spillover line of fcsdump counts with the events: a matrix other than
the original's is a change of every compensated value. The copies go into a
temporary folder (or --keep DIR). Every copy is read by

  fcsdump      all events; compared with the original's output;
  statstable   a workspace of the copy with one range gate per channel from
               the original's median up, counts compared with the original's;
  the window   every K-th copy (--window-every, 0: none; default 10) is
               imported by the program itself, headless (orvanta --dump OUT
               --fcs COPY --openpanel), and its plot's point count and
               channels compared with the original's.

A reader's outcome for a copy is one of: refused (an error), warned (read,
with a warning on standard error or in the import's log), same (read
silently, the original's events; "names differ" when only channel names
changed), or SILENT (read silently, other events). The report lists the
counts per reader and every SILENT copy with its damages and their kinds
("length changed": bytes added or removed before DATA, which move the events
under offsets that still fit when the file goes on after them). Exit status
1 when any copy is SILENT.

FILE defaults to the FCS files of the real-world test data
(ORV_TESTDATA_DIR, else ../shared/testdata beside the checkout). --bin is the
build's bin folder (default build/bin). Only the standard library is used.
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---------------------------------------------------------------------------
# Where things lie in an FCS file (only to aim the damage)

def text_tokens(data):
    """(delimiter, [(start, end)] of each TEXT token) by the plain 2.0 split."""
    try:
        begin = int(data[10:18].strip() or b"0")
        end = int(data[18:26].strip() or b"0")
    except ValueError:
        return None
    if begin < 1 or end < begin or end >= len(data):
        return None
    delim = data[begin:begin + 1]
    spans = []
    start = begin + 1
    for i in range(begin + 1, end + 1):
        if data[i:i + 1] == delim:
            spans.append((start, i))
            start = i + 1
    spans.append((start, end + 1))
    return delim, begin, end, spans


def keyword_spans(data):
    """{KEY: (key span, value span)} of the keywords, pairs in order."""
    parsed = text_tokens(data)
    if not parsed:
        return {}
    _, _, _, spans = parsed
    out = {}
    for k in range(0, len(spans) - 1, 2):
        key = data[spans[k][0]:spans[k][1]].strip().upper().decode("latin-1")
        out.setdefault(key, (spans[k], spans[k + 1]))
    return out


# ---------------------------------------------------------------------------
# Damages: each returns (new bytes, description, category)

STRUCTURAL = ["$TOT", "$PAR", "$BYTEORD", "$DATATYPE", "$MODE", "$BEGINDATA", "$ENDDATA", "$NEXTDATA"]


def change_digit(rng, text):
    digits = [i for i, c in enumerate(text) if c.isdigit()]
    if not digits:
        return None
    i = rng.choice(digits)
    new = rng.choice([d for d in "0123456789" if d != text[i]])
    return text[:i] + new + text[i + 1:]


def damage_truncate(rng, data):
    cut = rng.randrange(0, len(data))
    return data[:cut], "cut to %d of %d bytes" % (cut, len(data)), "truncation"


def damage_header(rng, data):
    field = rng.randrange(4)
    at = 10 + 8 * field
    old = data[at:at + 8].decode("latin-1")
    names = ["TEXT begin", "TEXT end", "DATA begin", "DATA end"]
    how = rng.randrange(4)
    if how == 0:
        new = change_digit(rng, old)
        if new is None:
            return None
    elif how == 1:
        new = "0".rjust(8)
    else:
        try:
            value = int(old.strip() or "0")
        except ValueError:
            return None
        value += rng.choice([-8, -4, -2, -1, 1, 2, 4, 8, 16, 100])
        if value < 0 or len(str(value)) > 8:
            return None
        new = str(value).rjust(8)
    out = data[:at] + new.encode("latin-1") + data[at + 8:]
    return out, "HEADER %s %r -> %r" % (names[field], old.strip(), new.strip()), "header offset"


def value_variants(rng, value):
    variants = []
    digit = change_digit(rng, value)
    if digit is not None:
        variants.append((digit, "a digit changed"))
    variants.append((" " * len(value), "blanked"))
    variants.append(("x00", "'x00'"))
    variants.append(("", "emptied"))
    stripped = value.strip()
    if re.fullmatch(r"[0-9]+", stripped):
        n = int(stripped)
        variants.append((str(n + 1), "plus one"))
        if n > 0:
            variants.append((str(n - 1), "minus one"))
        variants.append(("0", "zero"))
    variants.append(("".join(rng.choice("ABCxyz,.-") for _ in value) or "q", "other text"))
    return variants


def damage_value(rng, data):
    spans = keyword_spans(data)
    keys = [k for k in spans if k in STRUCTURAL or re.fullmatch(r"\$P\d+[BENRS]", k) or k == "$DATE"]
    if not keys:
        return None
    key = rng.choice(keys)
    (ks, ke), (vs, ve) = spans[key]
    value = data[vs:ve].decode("latin-1")
    new, how = rng.choice(value_variants(rng, value))
    category = "structural keyword" if key in STRUCTURAL else "parameter keyword"
    if key == "$DATE":
        category = "date"
    if len(new) != len(value):
        category += ", length changed"
    out = data[:vs] + new.encode("latin-1") + data[ve:]
    return out, "%s %r -> %r (%s)" % (key, value, new, how), category


def damage_rename(rng, data):
    spans = keyword_spans(data)
    keys = [k for k in spans if k.startswith("$")]
    if not keys:
        return None
    key = rng.choice(keys)
    (ks, ke), _ = spans[key]
    raw = data[ks:ke].decode("latin-1")
    letters = [i for i, c in enumerate(raw) if c.isalpha()]
    if not letters:
        return None
    i = rng.choice(letters)
    new = raw[:i] + rng.choice([c for c in "QXZ" if c != raw[i].upper()]) + raw[i + 1:]
    return data[:ks] + new.encode("latin-1") + data[ke:], "keyword %s renamed %s" % (raw, new), "keyword renamed"


def damage_delimiter(rng, data):
    parsed = text_tokens(data)
    if not parsed:
        return None
    delim, begin, end, spans = parsed
    positions = [s[1] for s in spans[:-1]]
    if not positions:
        return None
    at = rng.choice(positions)
    how = rng.randrange(3)
    if how == 0:
        new = bytes([rng.choice(b"xX ;|#0")])
        return data[:at] + new + data[at + 1:], "delimiter at %d replaced" % at, "delimiter"
    if how == 1:
        return data[:at] + data[at + 1:], "delimiter at %d removed" % at, "delimiter, length changed"
    return data[:at] + delim + data[at:], "delimiter at %d doubled" % at, "delimiter, length changed"


def damage_byte(rng, data):
    parsed = text_tokens(data)
    limit = parsed[2] + 1 if parsed else min(len(data), 58)
    at = rng.randrange(0, max(1, limit))
    new = bytes([rng.randrange(256)])
    return data[:at] + new + data[at + 1:], "byte %d set to 0x%02X" % (at, new[0]), "byte"


SPILL_KEYS = ["$SPILLOVER", "SPILLOVER", "$SPILL", "SPILL"]


def damage_spillover(rng, data):
    """An entry with a letter in it, an item more or fewer, a detector no channel has."""
    spans = keyword_spans(data)
    key = next((k for k in SPILL_KEYS if k in spans), None)
    if key is None:
        return None
    _, (vs, ve) = spans[key]
    value = data[vs:ve].decode("latin-1")
    parts = value.split(",")
    try:
        n = int(parts[0].strip())
    except ValueError:
        return None
    if n < 1 or len(parts) != 1 + n + n * n:
        return None
    how = rng.randrange(4)
    if how == 0:
        i = rng.randrange(1 + n, len(parts))
        entry = parts[i]
        at = rng.randrange(1, len(entry)) if len(entry) > 1 else 1
        parts[i] = entry[:at] + "c" + entry[at:]
        what = "an entry with a letter"
    elif how == 1:
        parts.append("0")
        what = "one item too many"
    elif how == 2:
        parts.pop()
        what = "one item too few"
    else:
        i = rng.randrange(1, 1 + n)
        parts[i] = parts[i] + "X"
        what = "a detector renamed"
    new = ",".join(parts)
    out = data[:vs] + new.encode("latin-1") + data[ve:]
    return out, "%s: %s" % (key, what), "spillover, length changed"


def damage_float_log(rng, data):
    """A logarithmic $PnE on floating-point data."""
    spans = keyword_spans(data)
    dtype = spans.get("$DATATYPE")
    if not dtype or data[dtype[1][0]:dtype[1][1]].strip().upper() not in (b"F", b"D"):
        return None
    keys = [k for k in spans if re.fullmatch(r"\$P\d+E", k)]
    if not keys:
        return None
    key = rng.choice(keys)
    _, (vs, ve) = spans[key]
    out = data[:vs] + b"4,0" + data[ve:]
    return out, "%s -> '4,0' on %s data" % (key, data[dtype[1][0]:dtype[1][1]].decode("latin-1")), \
        "float log, length changed"


def ends_in_checksum(data):
    tail = data[-8:]
    return len(tail) == 8 and all(c in b"0123456789abcdefABCDEF " for c in tail)


def damage_length(rng, data):
    """A keyword value one byte longer or shorter, every offset kept: in a file
    that ends in a checksum, the events slide under it."""
    spans = keyword_spans(data)
    keys = [k for k, (_, (vs, ve)) in spans.items() if ve > vs and k not in STRUCTURAL]
    if not keys:
        return None
    key = rng.choice(keys)
    _, (vs, ve) = spans[key]
    if rng.random() < 0.5:
        out = data[:ve] + b"x" + data[ve:]
        how = "one byte longer"
    else:
        out = data[:ve - 1] + data[ve:]
        how = "one byte shorter"
    category = "length changed" + (", ends in a checksum" if ends_in_checksum(data) else "")
    return out, "%s %s" % (key, how), category


DAMAGES = [damage_truncate, damage_header, damage_value, damage_value, damage_value, damage_rename,
           damage_delimiter, damage_delimiter, damage_byte, damage_spillover, damage_spillover, damage_float_log,
           damage_length]


def damaged(rng, data):
    edits = []
    categories = []
    for _ in range(1 if rng.random() < 0.8 else 2):
        for _attempt in range(20):
            result = rng.choice(DAMAGES)(rng, data)
            if result and result[0] != data:
                data, what, category = result
                edits.append(what)
                categories.append(category)
                break
    return data, edits, categories


# ---------------------------------------------------------------------------
# Readers

def run(args, timeout=120):
    try:
        p = subprocess.run(args, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"


def fcsdump(binary, path):
    code, out, err = run([binary, path, "1000000000"])
    if code != 0:
        return "refused", None, err.strip()
    if "warning:" in err:
        return "warned", out, err.strip()
    return "read", out, ""


def events_of_dump(out):
    """The channel lines (with the CSV header) and the event lines of fcsdump's
    output; the spillover line counts with the events, since the matrix
    changes every compensated value."""
    lines = out.split("\n")
    names = [l for l in lines if l.startswith("  P")]
    for i, l in enumerate(lines):
        if l.startswith("spillover:"):
            return names + lines[i + 1:i + 2], lines[i:i + 1] + lines[i + 2:]
    return names, []


def workspace_for(name, medians):
    gates = {}
    order = []
    for k, m in enumerate(medians):
        gid = "g%d" % (k + 1)
        gates[gid] = {"id": gid, "type": "range", "xChan": k, "geom": {"x0": m, "x1": 1e30}, "name": "c%d" % k}
        order.append(gid)
    return {"version": 7, "fileNames": [name], "files": {name: {"gates": gates, "gateOrder": order}}}


def statstable(binary, folder, name, medians):
    ws = os.path.join(folder, name + ".orv")
    with open(ws, "w") as f:
        json.dump(workspace_for(name, medians), f)
    out_csv = os.path.join(folder, name + ".csv")
    code, out, err = run([binary, "--threads", "1", ws, folder, out_csv, "count"])
    if code != 0:
        return "refused", None, err.strip()
    if any(l.startswith("warning:") for l in err.split("\n")):
        return "warned", out, err.strip()
    # The counts, without the sample's name that begins each row.
    return "read", [line.split(",", 1)[-1] for line in out.split("\n")[1:]], ""


def window(binary, folder, path):
    out_dir = path + ".dump"
    env = dict(os.environ, HOME=os.path.join(folder, "home"))
    env.pop("DISPLAY", None)
    code, out, err = run([binary, "--dump", out_dir, "--fcs", path, "--openpanel"], timeout=300)
    shutil.rmtree(out_dir, ignore_errors=True)
    text = out + err
    if code != 0:
        return "refused", None, text.strip()[-300:]
    if "skipped 1)" in text or "no tiles built" in text:
        return "refused", None, ""
    if "FCS: warning:" in text:
        return "warned", text, ""
    points = re.findall(r"pointCount=(-?\d+)", text)
    channels = re.findall(r"DUMP-FCS: channels=(.*)", text)
    return "read", (points, channels), ""


# ---------------------------------------------------------------------------

def default_files():
    base = os.environ.get("ORV_TESTDATA_DIR") or os.path.join(ROOT, "..", "shared", "testdata")
    folder = os.path.join(base, "fcs")
    if not os.path.isdir(folder):
        folder = os.path.join("/work/shared/testdata", "fcs")
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.lower().endswith((".fcs", ".lmd")))


def medians_of(dump_out):
    names, rows = events_of_dump(dump_out)
    rows = [r for r in rows if r and not r.startswith("spillover:")]
    columns = list(zip(*[r.split(",") for r in rows])) if rows else []
    medians = []
    for col in columns:
        values = sorted(float(v) for v in col if v not in ("inf", "-inf", "nan"))
        medians.append(values[len(values) // 2] if values else 0.0)
    return medians


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--copies", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--keep")
    ap.add_argument("--window-every", type=int, default=10)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()

    files = args.files or default_files()
    fcsdump_bin = os.path.join(args.bin, "fcsdump")
    statstable_bin = os.path.join(args.bin, "statstable")
    orvanta_bin = os.path.join(args.bin, "orvanta")
    for b in (fcsdump_bin, statstable_bin):
        if not os.access(b, os.X_OK):
            sys.exit("fcs-damage: %s is not built" % b)
    if args.window_every and not os.access(orvanta_bin, os.X_OK):
        sys.exit("fcs-damage: %s is not built (or use --window-every 0)" % orvanta_bin)

    folder = args.keep or tempfile.mkdtemp(prefix="orv-fcs-damage-")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(os.path.join(folder, "home"), exist_ok=True)

    # The originals as each reader reads them.
    originals = {}
    for f in files:
        with open(f, "rb") as fh:
            data = fh.read()
        name = "orig-" + os.path.splitext(os.path.basename(f))[0] + ".fcs"
        path = os.path.join(folder, name)
        with open(path, "wb") as fh:
            fh.write(data)
        state, out, err = fcsdump(fcsdump_bin, path)
        if state != "read" and state != "warned":
            print("original %s does not read: %s" % (f, err))
            continue
        medians = medians_of(out)
        s_state, s_out, s_err = statstable(statstable_bin, folder, name, medians)
        w = window(orvanta_bin, folder, path) if args.window_every else None
        originals[f] = {"data": data, "dump": events_of_dump(out), "medians": medians, "stats": s_out, "window": w}

    rng = random.Random(args.seed)
    jobs = []
    for i in range(args.copies):
        source = files[i % len(files)]
        if source not in originals:
            continue
        data, edits, categories = damaged(rng, originals[source]["data"])
        name = "copy%05d-%s" % (i, os.path.basename(source).replace(".lmd", ".fcs"))
        if not name.lower().endswith(".fcs"):
            name += ".fcs"
        path = os.path.join(folder, name)
        with open(path, "wb") as fh:
            fh.write(data)
        jobs.append((i, source, name, path, edits, categories))

    def check(job):
        i, source, name, path, edits, categories = job
        orig = originals[source]
        results = {}
        state, out, _ = fcsdump(fcsdump_bin, path)
        if state == "read":
            names, rows = events_of_dump(out)
            if rows != orig["dump"][1]:
                state = "SILENT"
            else:
                state = "same" if names == orig["dump"][0] else "same events, names differ"
        results["fcsdump"] = state
        state, out, _ = statstable(statstable_bin, folder, name, orig["medians"])
        if state == "read":
            state = "same" if out == orig["stats"] else "SILENT"
        results["statstable"] = state
        if args.window_every and i % args.window_every == 0:
            state, seen, _ = window(orvanta_bin, folder, path)
            if state == "read":
                points, channels = seen
                if points != orig["window"][1][0]:
                    state = "SILENT"
                else:
                    state = "same" if channels == orig["window"][1][1] else "same events, names differ"
            results["window"] = state
        if not args.keep:
            os.remove(path)
        return i, source, name, edits, categories, results

    counts = {}
    silent = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for i, source, name, edits, categories, results in pool.map(check, jobs):
            for reader, state in results.items():
                counts.setdefault(reader, {}).setdefault(state, 0)
                counts[reader][state] += 1
                if state == "SILENT":
                    silent.append((name, reader, edits, categories))

    print("fcs-damage: %d copies of %d files, seed %d, in %s" % (len(jobs), len(originals), args.seed, folder))
    for reader in ("fcsdump", "statstable", "window"):
        if reader in counts:
            parts = ", ".join("%s %d" % (k, v) for k, v in sorted(counts[reader].items()))
            print("  %-10s %s" % (reader, parts))
    by_category = {}
    for name, reader, edits, categories in silent:
        for c in set(categories):
            by_category[c] = by_category.get(c, 0) + 1
        print("SILENT %s (%s): %s" % (name, reader, "; ".join(edits)))
    if by_category:
        print("SILENT by damage: " + ", ".join("%s %d" % kv for kv in sorted(by_category.items())))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main())
