# Sourced by build.sh and test.sh: where the real-world test files are.
# ORV_TESTDATA_DIR when set; else ../shared/testdata beside this checkout;
# else, for a clone of a local checkout (a scratch clone, say), the same
# folder beside the checkout it was cloned from. Prints the folder as an
# absolute path when it exists, else the first place looked at.
orv_testdata_dir() {
  local root=$1
  if [[ -n "${ORV_TESTDATA_DIR:-}" ]]; then
    if [[ -d "$ORV_TESTDATA_DIR" ]]; then (cd "$ORV_TESTDATA_DIR" && pwd); else echo "$ORV_TESTDATA_DIR"; fi
    return
  fi
  local beside=$root/../shared/testdata
  if [[ -d "$beside" ]]; then (cd "$beside" && pwd); return; fi
  local origin
  origin=$(git -C "$root" config --get remote.origin.url 2>/dev/null || true)
  origin=${origin#file://}
  if [[ -n "$origin" && -d "$origin/../shared/testdata" ]]; then
    (cd "$origin/../shared/testdata" && pwd)
    return
  fi
  echo "$beside"
}
