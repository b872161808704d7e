#!/bin/bash
# Installs a build into a scratch prefix and checks the installed copy on its
# own: no RUNPATH or file of it names the build or source folder, the program
# starts from there with the build folder out of its reach (its start-up
# lines name the resource folder beside it), the tools answer, and the
# desktop entry passes desktop-file-validate.
#   tools/install-check.sh [BUILD_DIR]      (the prefix is removed afterwards)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mktemp -d /tmp/orvanta-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/orvanta bin/orv-convert bin/liborv_ocr.so lib/liborv_base.so lib/liborv_ocr.so \
         bin/liborv_clipper.so lib/liborv_clipper.so \
         bin/OrvantaWin_OrvantaWinApp.resources/Resources/AppIcon.png bin/VeziDova_VeziDova.resources \
         share/applications/orvanta.desktop share/mime/packages/orvanta-workspace.xml \
         share/icons/hicolor/64x64/apps/orvanta.png; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done
# Every installed program and library finds the layers beside it, not in the build.
while IFS= read -r elf; do
  runpath=$(readelf -d "$elf" 2>/dev/null | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    *"$build"*|*"$source"*) fail "$elf: RUNPATH $runpath names the build or source folder" ;;
  esac
done < <(find "$prefix/bin" "$prefix/lib" -type f \( -perm -u+x -o -name '*.so' \))
# The program from the prefix, in an empty environment, from another folder,
# with the build folder hidden behind a name of its own for the run.
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
hidden="$build.hidden-$$"
mv "$build" "$hidden"
restore() { [[ -d $hidden ]] && mv "$hidden" "$build"; rm -rf "$prefix" "$home"; }
trap restore EXIT
out=$(cd / && env -i HOME="$home" XDG_DATA_HOME="$home/data" PATH=/usr/bin:/bin \
        "$prefix/bin/orvanta" --dumpcursor "$home" 2>&1) || fail "the installed program did not start: $out"
grep -q "STARTUP-0b: resourceDir=$prefix/bin/OrvantaWin_OrvantaWinApp.resources" <<<"$out" ||
  fail "the installed program does not use its own resources: $out"
[[ -s $home/cursor_open.rgba ]] || fail "the installed program wrote no cursor"
version=$(cd / && env -i PATH=/usr/bin:/bin "$prefix/bin/orv-convert" --version) || fail "orv-convert --version"
mv "$hidden" "$build"
echo "installed program: $version; $(ls "$prefix/bin" | wc -l) files in bin, $(ls "$prefix/lib" | wc -l) in lib"
desktop-file-validate "$prefix/share/applications/orvanta.desktop" || fail "desktop-file-validate failed"
echo "install-check: passed ($prefix)"
