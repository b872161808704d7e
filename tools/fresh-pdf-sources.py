#!/usr/bin/python3
"""fresh-pdf-sources: the inputs tools/make-fresh-pdf-set.sh --second writes
its PDFs from, made from what the machine's packages hold.

    fresh-pdf-sources.py mo-text LANG COUNT [MAX]    translated messages as lines (of at most MAX characters)
    fresh-pdf-sources.py html LANG DIR FONT TITLE    an HTML page of those lines (stdin)
    fresh-pdf-sources.py pre-html FONT TITLE         a <pre> page of a text file (stdin)
    fresh-pdf-sources.py many-fonts                  pango markup, a line per installed family
    fresh-pdf-sources.py cairo-report OUT.pdf TEXT   a cairo-written report of three pages
    fresh-pdf-sources.py pil OUT.pdf IMAGE...        Pillow's PDF of pictures, one a page

Translated messages come from /usr/share/locale/LANG/LC_MESSAGES/*.mo
(the messages that hold a letter of LANG's script, longest first within
each catalogue, without markup or format directives). Exit 1 when a
source holds nothing to use.
"""
import gettext
import glob
import html
import os
import re
import subprocess
import sys

SCRIPTS = {  # a language's letters, to keep messages left untranslated out
    "mr": (0x0900, 0x097F), "hi": (0x0900, 0x097F), "he": (0x0590, 0x05FF),
    "ar": (0x0600, 0x06FF), "ru": (0x0400, 0x04FF), "el": (0x0370, 0x03FF),
}


def mo_messages(lang, count, longest=None):
    lo, hi = SCRIPTS[lang]
    out, seen = [], set()
    catalogues = sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang))
    # iso_* catalogues are lists of names; the programs' messages read as text
    catalogues = [c for c in catalogues if not os.path.basename(c).startswith("iso_")]
    per = []
    for path in catalogues:
        try:
            with open(path, "rb") as f:
                cat = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        msgs = []
        for key, text in cat.items():
            if not key or not isinstance(text, str):
                continue
            text = " ".join(text.split())
            if len(text) < 25 or (longest and len(text) > longest) or "%" in text or "<" in text or "\\" in text or "_" in text:
                continue
            if sum(lo <= ord(c) <= hi for c in text) < len(text) // 3:
                continue
            if text not in seen:
                seen.add(text)
                msgs.append(text)
        msgs.sort(key=lambda t: (-len(t), t))
        per.append(msgs[:200])
    # take from each catalogue in turn so one program's words do not fill the page
    i = 0
    while len(out) < count and any(i < len(m) for m in per):
        for m in per:
            if i < len(m) and len(out) < count:
                out.append(m[i])
        i += 1
    return out


def page_html(lang, direction, font, title, lines):
    body = []
    para = []
    for n, line in enumerate(lines):
        if n % 23 == 0 and n:
            body.append("<h2>%s</h2>" % html.escape(line))
            continue
        if n % 17 == 5:
            body.append("<ul>%s</ul>" % "".join("<li>%s</li>" % html.escape(x) for x in lines[n:n + 3]))
        para.append(html.escape(line))
        if len(para) == 4:
            body.append("<p>%s</p>" % " ".join(para))
            para = []
    if para:
        body.append("<p>%s</p>" % " ".join(para))
    rows = "".join("<tr><td>%d</td><td>%s</td></tr>" % (i + 1, html.escape(x)) for i, x in enumerate(lines[:6]))
    return """<!DOCTYPE html>
<html lang="%s" dir="%s"><head><meta charset="utf-8"><title>%s</title>
<style>
body { font-family: '%s'; font-size: 12pt; line-height: 1.45; }
h1 { font-size: 20pt; } h2 { font-size: 14pt; margin-top: 1.2em; }
p { text-align: justify; } b { font-weight: bold; }
table { border-collapse: collapse; margin: 1em 0; }
td { border: 0.5pt solid #444; padding: 3pt 6pt; }
</style></head><body>
<h1>%s</h1>
<table>%s</table>
%s
</body></html>
""" % (lang, direction, html.escape(title), font, html.escape(title), rows, "\n".join(body))


def pre_html(font, title, text):
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%s</title>
<style>pre { font-family: '%s'; font-size: 9pt; }</style></head>
<body><pre>%s</pre></body></html>
""" % (html.escape(title), font, html.escape(text))


def many_fonts():
    fams = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout.split("\n")
    names = sorted({f.split(",")[0].strip() for f in fams if f.strip()})
    out = []
    for name in names:
        for style in ("", " Bold"):
            out.append('<span font="%s%s 11">%s%s: The quick brown fox jumps over 13 lazy dogs, '
                       '&#x00E9;&#x00DF;&#x0107; &#x0416;&#x0438;&#x0437;&#x043D;&#x044C; &#x03A9;&#x03BC;</span>'
                       % (html.escape(name), style, html.escape(name), style))
    return "\n".join(out)


def cairo_report(out, text_path):
    import math
    import cairo
    with open(text_path, encoding="utf-8", errors="replace") as f:
        words = f.read().split()
    surface = cairo.PDFSurface(out, 595, 842)
    cr = cairo.Context(surface)
    w = 0
    for page in range(3):
        cr.set_source_rgb(1, 1, 1)
        cr.paint()
        cr.set_source_rgb(0.1, 0.2, 0.5)
        cr.rectangle(40, 40, 515, 36)
        cr.fill()
        cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(18)
        cr.set_source_rgb(1, 1, 1)
        cr.move_to(52, 64)
        cr.show_text("Report, part %d" % (page + 1))
        cr.set_source_rgb(0, 0, 0)
        y = 110
        if page == 1:
            # a bar chart whose labels are turned as a plotting program turns them
            data = [3, 7, 4, 9, 6, 2, 8, 5]
            for i, v in enumerate(data):
                cr.set_source_rgb(0.2 + 0.08 * i, 0.5, 0.7 - 0.05 * i)
                cr.rectangle(80 + i * 55, 420 - v * 30, 36, v * 30)
                cr.fill()
                cr.set_source_rgb(0, 0, 0)
                cr.save()
                cr.move_to(82 + i * 55, 440)
                cr.rotate(math.radians(-8 + i * 19 / 7.0))
                cr.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
                cr.set_font_size(10)
                cr.show_text(" ".join(words[w + i * 2:w + i * 2 + 2]) or "label")
                cr.restore()
            cr.set_line_width(0.6)
            cr.move_to(70, 420)
            cr.line_to(530, 420)
            cr.move_to(70, 420)
            cr.line_to(70, 120)
            cr.stroke()
            y = 480
        cr.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        cr.set_font_size(10.5)
        while y < 790 and w < len(words):
            line = []
            while w < len(words):
                trial = " ".join(line + [words[w]])
                if cr.text_extents(trial).x_advance > 495:
                    break
                line.append(words[w])
                w += 1
            if not line:
                w += 1
                continue
            cr.move_to(50, y)
            cr.show_text(" ".join(line))
            y += 14
        surface.show_page()
    surface.finish()


def pil_pages(out, images):
    from PIL import Image
    pages = []
    modes = ["RGB", "L", "1", "CMYK"]
    for i, path in enumerate(images):
        im = Image.open(path)
        im.load()
        if im.mode in ("RGBA", "LA", "P"):
            bg = Image.new("RGB", im.size, (255, 255, 255))
            rgba = im.convert("RGBA")
            bg.paste(rgba, mask=rgba.split()[-1])
            im = bg
        pages.append(im.convert(modes[i % len(modes)]))
    if not pages:
        sys.exit(1)
    pages[0].save(out, "PDF", resolution=96.0, save_all=True, append_images=pages[1:])


def main():
    cmd = sys.argv[1] if len(sys.argv) > 1 else ""
    a = sys.argv[2:]
    if cmd == "mo-text":
        lines = mo_messages(a[0], int(a[1]), int(a[2]) if len(a) > 2 else None)
        if not lines:
            sys.exit(1)
        print("\n".join(lines))
    elif cmd == "html":
        lines = [x for x in sys.stdin.read().split("\n") if x.strip()]
        if not lines:
            sys.exit(1)
        sys.stdout.write(page_html(a[0], a[1], a[2], a[3], lines))
    elif cmd == "pre-html":
        sys.stdout.write(pre_html(a[0], a[1], sys.stdin.read()))
    elif cmd == "many-fonts":
        print(many_fonts())
    elif cmd == "cairo-report":
        cairo_report(a[0], a[1])
    elif cmd == "pil":
        pil_pages(a[0], a[1:])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
