#!/usr/bin/env python3
"""Lists every include in product code that points up the order of the
layers, and exits 1 when there is one.

The order, bottom up (a file may include its own folder and those below it):
  base < geometry2d < native < the core < renderer | platform < OrvantaWinApp
  < OrvantaWinApp/scenarios < the program's entry (OrvantaWinApp/startup/main.cpp)
  < tools
and inside the core (VeziDova/):
  codecs < model < text < fcs < gating < plot < shapes < geometry < annot
  < layout < import | export < analysis
Siblings (renderer and platform, import and export) never include each other.
Product code is everything outside tests/ folders; fuzz/ and bench/ count,
though they may use testsupport/, the tests' and benchmarks' own helpers,
which stand above the core.

  tools/layer-check.py            the upward includes, one a line, and a count
  tools/layer-check.py --pairs    the folder pairs with their counts
  tools/layer-check.py --root DIR another tree laid out the same way
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CORE = ['codecs', 'model', 'text', 'fcs', 'gating', 'plot', 'shapes', 'geometry',
        'annot', 'layout', ('import', 'export'), 'analysis']
TOP = ['base', 'geometry2d', 'native', 'VeziDova', ('renderer', 'platform'),
       'OrvantaWinApp', 'scenarios', 'program', 'testsupport', 'tools']
# The file of the program itself, which links the scenario runner into it.
PROGRAM = 'OrvantaWinApp/startup/main.cpp'


def ranks(order):
    out = {}
    for i, entry in enumerate(order):
        for name in (entry if isinstance(entry, tuple) else (entry,)):
            out[name] = i
    return out


CORE_RANK = ranks(CORE)
TOP_RANK = ranks(TOP)
# The test support library is linked only by tests and developer tools; it
# may use the whole core but nothing of the shell.
TOP_RANK['testsupport'] = TOP_RANK['VeziDova'] + 0.5
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.cpp', '.h', '.hpp', '.c', '.inc', '.mm')


def layer_of(path):
    """(top layer, core folder or None) of a path relative to the root."""
    if path == PROGRAM:
        return 'program', None
    parts = path.split('/')
    top = parts[0]
    if top == 'OrvantaWinApp' and len(parts) > 1 and parts[1] == 'scenarios':
        return 'scenarios', None
    if top == 'VeziDova' and len(parts) > 2:
        return top, parts[1]
    return top, None


def upward(src, dst):
    (st, sc), (dt, dc) = layer_of(src), layer_of(dst)
    parts = src.split('/')
    if dt == 'testsupport' and ('bench' in parts or 'fuzz' in parts):
        return False
    if st not in TOP_RANK or dt not in TOP_RANK:
        return False
    if st == dt:
        if st != 'VeziDova' or sc == dc or sc not in CORE_RANK or dc not in CORE_RANK:
            return st == 'VeziDova' and (sc in CORE_RANK) != (dc in CORE_RANK)
        return CORE_RANK[dc] >= CORE_RANK[sc]
    return TOP_RANK[dt] >= TOP_RANK[st]


def product_files():
    for top in TOP:
        for name in (top if isinstance(top, tuple) else (top,)):
            if name in ('scenarios', 'program'):
                continue
            for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, name)):
                rel = os.path.relpath(dirpath, ROOT)
                if 'tests' in rel.split('/'):
                    continue
                for f in sorted(filenames):
                    if f.endswith(SOURCES):
                        yield os.path.join(rel, f)


def main():
    global ROOT
    if '--root' in sys.argv:
        at = sys.argv.index('--root')
        if at + 1 >= len(sys.argv):
            print('layer-check: --root needs a folder', file=sys.stderr)
            return 2
        ROOT = os.path.abspath(sys.argv[at + 1])
        if not os.path.isdir(ROOT):
            print(f'layer-check: {ROOT} is not a folder', file=sys.stderr)
            return 2
    found = []
    for path in product_files():
        with open(os.path.join(ROOT, path), encoding='utf-8', errors='replace') as fh:
            for number, line in enumerate(fh, 1):
                m = INCLUDE.match(line)
                if m and '/' in m.group(1) and upward(path, m.group(1)):
                    found.append((path, number, m.group(1)))
    if '--pairs' in sys.argv:
        pairs = {}
        for path, _, target in found:
            key = ('/'.join(x for x in layer_of(path) if x), '/'.join(x for x in layer_of(target) if x))
            pairs[key] = pairs.get(key, 0) + 1
        for (a, b), n in sorted(pairs.items()):
            print(f'{a} -> {b}: {n}')
    else:
        for path, number, target in found:
            print(f'{path}:{number}: includes {target}, above it')
    print(f'{len(found)} upward includes')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
