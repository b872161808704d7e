#!/usr/bin/env bash
# Quick start, first command: sets up, builds and runs the main job on the
# sample data bundled in samples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Only the programs the main job runs; tools/test.sh builds the rest with the
# same settings.
bash tools/build.sh --target orvanta orv-roundtrip fcsdump statstable orv-analysis \
  render-demo layout-script annot-geom writers-demo orv-convert xshot
# Everything the main job writes goes to build/demo/, made anew on each run;
# the program keeps its per-user settings there too, never in the user's own.
out=$root/build/demo
rm -rf "$out"
mkdir -p "$out/userdata"
data=$out/userdata
echo "== The main job writes its files to $out"
echo
echo "== Loading samples/sample.orv and saving it again to $out/sample.orv"
build/bin/orv-roundtrip samples/sample.orv "$out/sample.orv"
echo
echo "== Saving the saved copy once more gives the same bytes:"
build/bin/orv-roundtrip "$out/sample.orv" "$out/sample2.orv" >/dev/null
cmp "$out/sample.orv" "$out/sample2.orv" && echo "identical ($(stat -c %s "$out/sample.orv") bytes)"
echo
echo "== The bundled sample FCS file samples/sample1.fcs: header, channels and the first events"
build/bin/fcsdump samples/sample1.fcs 5
echo
echo "== Population counts of every sample of samples/sample.orv (statistics table, CSV)"
build/bin/statstable samples/sample.orv samples "$out/counts.csv" count
echo
echo "== Median of each channel per population"
build/bin/statstable samples/sample.orv samples "$out/medians.csv" median
echo
echo "== Gating the bundled samples from scratch with the analysis model (samples/gating.txt), saved to $out/gated.orv"
build/bin/orv-analysis --fcs samples - samples/gating.txt "$out/gated.orv"
echo
echo "== Population counts of the gated workspace"
build/bin/statstable "$out/gated.orv" samples "$out/gated-counts.csv" count
echo
echo "== A density plot of the bundled sample (first population, with its gates, tick labels and labels), rendered offscreen to PNG"
build/bin/render-demo "$out" --plot-only
echo
echo "== A short layout session on samples/sample.orv (samples/layout-demo.txt), saved as $out/layout-demo.orv"
build/bin/layout-script samples/sample.orv samples/layout-demo.txt "$out/layout-demo.orv"
echo
echo "== The objects of the sample page: bounds, triangles and what a click at each centre selects"
build/bin/annot-geom summary samples/sample.orv
echo
echo "== The program itself on the bundled sample: which of the workspace's samples the folder holds"
XDG_DATA_HOME="$data" build/bin/orvanta --checkfaws samples/sample.orv samples
echo
echo "== The program loading the bundled sample as its workspace window would: group and gate row areas and gate tree rows"
XDG_DATA_HOME="$data" build/bin/orvanta --dumphits samples/sample.orv samples 1400 900 "$out/hits.txt"
cat "$out/hits.txt"
echo
echo
echo "== The program's workspace and layout windows on the bundled sample, rendered offscreen at 1400 x 900 and dumped as images"
XDG_DATA_HOME="$data" build/bin/orvanta --dump "$out" --ridu samples/sample.orv samples | grep "^DUMP"
python3 tools/rgba2png.py "$out/dump_ws.rgba" "$out/dump_ws.png"
python3 tools/rgba2png.py "$out/dump_layout.rgba" "$out/dump_layout.png"
ls -l "$out"/dump_ws.rgba "$out"/dump_layout.rgba "$out"/dump_ws.png "$out"/dump_layout.png
echo
echo "== The program's hand cursors dumped as images (width, height, RGBA)"
XDG_DATA_HOME="$data" build/bin/orvanta --dumpcursor "$out"
ls -l "$out"/cursor_open.rgba "$out"/cursor_closed.rgba
echo
echo "== A PDF written by our own writers ($out/writers-demo.pdf), imported and shown as a layout page under the layout toolbar, dumped as an image"
build/bin/writers-demo "$out" >/dev/null
XDG_DATA_HOME="$data" build/bin/orvanta --dumppdf "$out" "$out/writers-demo.pdf" 0
ls -l "$out"/dump_pdf.rgba
echo
echo "== The sample workspace's layout exported by the program's own export commands (orv-convert) as PDF, SVG, PPTX and PNG"
for ext in pdf svg pptx png; do
  XDG_DATA_HOME="$data" build/bin/orv-convert samples/sample.orv "$out/sample-layout.$ext"
done
echo
echo "== The program as a user opens it, on a virtual display (Xvfb): the workspace window, the layout shown in it and the About box, read back from the screen"
# A virtual X server of our own; the program's settings, GTK's files and the
# display's log stay under build/demo/.
for d in config cache runtime; do mkdir -p "$out/x-$d"; done
chmod 700 "$out/x-runtime"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$out/xvfb.display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
program=
stop_display() {
  if [[ -n "$program" ]]; then kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap stop_display EXIT
for _ in $(seq 100); do [[ -s "$out/xvfb.display" ]] && break; sleep 0.1; done
if [[ ! -s "$out/xvfb.display" ]]; then
  echo "Xvfb gave no display:" >&2
  cat "$out/xvfb.log" >&2
  exit 1
fi
display=":$(head -n1 "$out/xvfb.display")"
on_display() {
  env DISPLAY="$display" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$out/x-config" XDG_CACHE_HOME="$out/x-cache" \
    XDG_RUNTIME_DIR="$out/x-runtime" GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$@"
}
on_display build/bin/xshot ping
# The canvas at the size the offscreen dumps above render.
on_display build/bin/orvanta samples/sample.orv --canvas-size 1400x900 >"$out/orvanta-display.log" 2>&1 &
program=$!
on_display build/bin/xshot png sample.orv "$out/screen_ws.png"
# The toolbar's layout button, 21 pixels above the canvas, 420 from the left.
on_display build/bin/xshot click sample.orv 420 -921
sleep 1
on_display build/bin/xshot png sample.orv "$out/screen_layout.png"
# The About box from the menu bar: F10 opens the first menu, Left wraps round
# to the help menu, whose first item it is.
on_display build/bin/xshot key sample.orv F10 Left Down Return
# Its title is in the language the program chose from the locale: English,
# or Japanese under a ja_* locale.
about=
for title in "About Orvanta" "Orvantaについて"; do
  if on_display build/bin/xshot png "$title" "$out/screen_about.png" 2>"$out/xshot-about.log"; then about=$title; break; fi
done
if [[ -z "$about" ]]; then
  echo "the About box did not open:" >&2
  cat "$out/xshot-about.log" >&2
  exit 1
fi
stop_display
trap - EXIT
ls -l "$out"/screen_ws.png "$out"/screen_layout.png "$out"/screen_about.png
if [[ -n "${DISPLAY:-}" && -z "${CI:-}" ]] && build/bin/xshot ping 2>/dev/null; then
  echo
  echo "== A display is there ($DISPLAY): the program stays open on the bundled sample"
  XDG_DATA_HOME="$data" nohup build/bin/orvanta samples/sample.orv >"$out/orvanta.log" 2>&1 &
fi
