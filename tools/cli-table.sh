#!/bin/bash
# Prints how each program in a build's bin folder answers --help, --version,
# an unknown switch and no arguments: the stream it wrote to (out, err, both
# or none), its exit code, and any file it left in the folder it ran in.
#   tools/cli-table.sh [BUILD_DIR]
set -u
build=${1:-build}
bin=$(cd "$build/bin" && pwd) || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
programs=$(cd "$bin" && for f in *; do
  [[ -f $f && -x $f && $f != *Tests && $f != *.so && $f != *Bench ]] && echo "$f"; done)
cell() {
  local prog=$1; shift
  local run="$scratch/run"
  rm -rf "$run"; mkdir -p "$run/home"
  (cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$run/home" XDG_DATA_HOME="$run/home/data" \
     XDG_CONFIG_HOME="$run/home/config" timeout 20 "$bin/$prog" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null)
  local rc=$? streams=""
  [[ -s $scratch/out ]] && streams+="out"
  [[ -s $scratch/err ]] && streams+="${streams:++}err"
  local left
  left=$(cd "$run" && find . -mindepth 1 -path ./home -prune -o -print | head -3 | tr '\n' ' ')
  [[ -d $run/home/data ]] && left+="[user data] "
  printf '%-18s' "${streams:-none} $rc${left:+ wrote: $left}"
}
printf '%-22s %-18s %-18s %-18s %-18s\n' program --help --version --no-such-switch "(no arguments)"
for p in $programs; do
  printf '%-22s ' "$p"
  cell "$p" --help; printf ' '
  cell "$p" --version; printf ' '
  cell "$p" --no-such-switch; printf ' '
  cell "$p"; printf '\n'
done
