# Helpers of tools/make-fresh-pdf-set.sh, sourced by it for either set.
#   fresh_start OUTDIR SUBDIR...   the output folders, a scratch folder and an empty MANIFEST
# After it: $out, $work, $manifest, $cache (the PDF corpus), $pptx_cache.

fresh_start() { # OUTDIR SUBDIR...
  out=$1
  shift
  local d
  for d in "$@"; do mkdir -p "$out/$d"; done
  out=$(cd "$out" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  manifest=$out/MANIFEST
  : > "$manifest"
  cache=${ORV_PDF_TESTDATA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pdf-testdata}
  pptx_cache=${XDG_CACHE_HOME:-$HOME/.cache}/orvanta/pptx-testdata
}

made() { # FILE PRODUCER SOURCE
  if [[ -s $1 ]]; then
    printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$manifest"
  else
    echo "not made: $1 from $3" >&2
    rm -f "$1"
  fi
}
have() { [[ -f $1 ]] || { echo "missing source: $1" >&2; return 1; }; }
have_tool() { command -v "$1" >/dev/null || { echo "missing program: $1" >&2; return 1; }; }

# LibreOffice, one profile for the run: SOURCE to the PDF OUT through FILTER
# (pdf: LibreOffice's choice for the document's kind), FILE.
soffice_pdf() { # SOURCE OUT PRODUCER [FILTER [INFILTER]]
  have "$1" || return
  local ext=${1##*.} name
  name=$(basename "$2" .pdf)
  cp "$1" "$work/$name.$ext"
  soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
    ${5:+"--infilter=$5"} --convert-to "${4:-pdf}" --outdir "$work" "$work/$name.$ext" >/dev/null 2>&1
  mv "$work/$name.pdf" "$2" 2>/dev/null
  made "$2" "$3" "$1"
}

# Ghostscript's pdfwrite of pages FIRST to LAST of SOURCE, with more options.
gs_rewrite() { # SOURCE FIRST LAST OUT [GS OPTION...]
  have "$1" || return
  local src=$1 first=$2 last=$3 dst=$4
  shift 4
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite "$@" -dFirstPage="$first" -dLastPage="$last" \
    -sOutputFile="$dst" "$src" >/dev/null 2>&1
  made "$dst" "pdfwrite${*:+ $*}" "$src"
}

# Cairo's rewrite of pages FIRST to LAST of SOURCE (pdftocairo).
cairo_rewrite() { # SOURCE FIRST LAST OUT
  have "$1" || return
  pdftocairo -pdf -f "$2" -l "$3" "$1" "$4" 2>/dev/null
  made "$4" pdftocairo "$1"
}
