# Shared steps of the scripts that unpack real test files from Debian
# packages into a cache outside the repository. Sourced, not run.

# testdata_unpack TAG CACHE PACKAGE…: downloads each package with apt-get and
# unpacks it into CACHE, once; a package already unpacked is not fetched again.
testdata_unpack() {
  local tag=$1 cache=$2
  shift 2
  local p work deb
  for p in "$@"; do
    [[ -f "$cache/.unpacked-$p" ]] && continue
    work=$(mktemp -d)
    chmod 755 "$work"  # apt fetches as its own user
    (cd "$work" && apt-get download "$p" >/dev/null) || {
      echo "$tag: apt-get download $p failed" >&2
      rm -rf "$work"
      return 1
    }
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$cache"; done
    rm -rf "$work"
    touch "$cache/.unpacked-$p"
  done
}

# testdata_check TAG CACHE FILE…: fails, naming each, when a file is missing.
testdata_check() {
  local tag=$1 cache=$2
  shift 2
  local f status=0
  for f in "$@"; do
    if [[ ! -f "$cache/$f" ]]; then
      echo "$tag: $cache/$f is missing" >&2
      status=1
    fi
  done
  return "$status"
}
