#!/usr/bin/env python3
"""Report which helper names from a list are not defined in the scenario code.

Usage: tools/scenario-names.py NAMES_FILE [DIR ...]

NAMES_FILE holds one name per line; text after the name on the same line
(a group label, say) is kept and printed with it, and blank lines and lines
starting with '#' are ignored. The directories (a source file may stand for
one) default to the scenario helpers' homes, OrvantaWinApp/scenarios,
testsupport and the result lines and synthetic input in
OrvantaWinApp/startup, relative to the repository root.

A name counts as defined when some source line declares a function of that
name (a return type or `auto` before it and a parameter list after it) or
binds it as a named lambda (`auto name = [`). A name that only appears in
calls, comments or strings does not count, so a helper whose work is done
inline, or by a lambda of another name, is reported as missing.
Exits 1 when a name is missing, 2 on a usage error.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".inc")


def strip_comments_and_strings(text):
    # Drop comments and literals so that a name mentioned in prose or in a
    # result line never passes for a definition.
    pattern = re.compile(
        r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
        re.S)
    return pattern.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def definition_pattern(name):
    word = re.escape(name)
    # A function declaration or definition: a type (an identifier or a
    # closing '>', then at most one '&' or '*'), the name, optionally
    # qualified, then '('. A call follows an operator, '(' or ',' instead;
    # a product or a comparison against a call can still pass, rarely.
    function = r"(?<=[\w>])(?:\s*[&*]\s*|\s+)(?:\w+::)*" + word + r"\s*\("
    lam = r"\bauto\s*&?\s*" + word + r"\s*=\s*\["
    fn_object = r"std::function<[^;]*>\s*" + word + r"\s*[=;{]"
    return re.compile("|".join("(?:%s)" % p for p in (function, lam, fn_object)))



def read_sources(dirs):
    for base in dirs:
        if os.path.isfile(base):
            with open(base, encoding="utf-8", errors="replace") as handle:
                yield base, strip_comments_and_strings(handle.read())
            continue
        for root, _subdirs, files in os.walk(base):
            for fname in sorted(files):
                if fname.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(root, fname)
                    with open(path, encoding="utf-8", errors="replace") as handle:
                        yield path, strip_comments_and_strings(handle.read())


def load_names(path):
    entries = []
    with open(path, encoding="utf-8") as handle:
        for raw in handle:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 1)
            entries.append((parts[0], parts[1] if len(parts) > 1 else ""))
    return entries


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    startup = os.path.join(repo, "OrvantaWinApp", "startup")
    dirs = argv[2:] or [os.path.join(repo, "OrvantaWinApp", "scenarios"),
                        os.path.join(repo, "testsupport")] + [
                        os.path.join(startup, name + suffix)
                        for name in ("ScenarioLines", "SyntheticInput") for suffix in (".h", ".cpp")]
    entries = load_names(argv[1])
    sources = list(read_sources(dirs))
    missing = []
    for name, label in entries:
        pattern = definition_pattern(name)
        found = False
        for _path, text in sources:
            if name not in text:
                continue
            for line in text.splitlines():
                for match in pattern.finditer(line):
                    before = line[: match.start() + 1].rstrip()
                    if re.search(r"\b(return|co_return|throw|else|case|new|delete)$", before):
                        continue
                    found = True
                    break
                if found:
                    break
            if found:
                break
        if not found:
            missing.append((name, label))
    for name, label in missing:
        print(("%s\t%s" % (name, label)).rstrip())
    sys.stderr.write("%d of %d names not defined\n" % (len(missing), len(entries)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
