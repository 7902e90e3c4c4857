#!/usr/bin/env bash
# The catalogs against the sources, with Qt's message extractor:
#   translations.sh update LUPDATE TS DIR...   brings TS up to date with the texts in DIR...
#   translations.sh check LUPDATE TS DIR...    fails when a text in DIR... is missing from TS,
#                                              TS holds a text no longer used, or an entry of
#                                              TS has no finished translation
# Plain code asks for its texts through platform::Tr, which the extractor takes as
# QCoreApplication::translate.
set -euo pipefail
mode=$1 lupdate=$2 ts=$3
shift 3
# A Russian catalog (NAME_ru.ts) holds the texts of counts only: the Russian source texts are
# Russian already, but a count needs its three forms ("1 байт", "2 байта", "5 байт").
only=()
language=en_GB
if [[ "$ts" == *_ru.ts ]]; then
  only=(-pluralonly)
  language=ru_RU
fi
# extract CATALOG: the texts of the folders into CATALOG, dropping those no longer used.
extract() {
  "$lupdate" -silent -tr-function-alias translate+=Tr -no-obsolete -locations none \
    -source-language ru_RU -target-language "$language" "${only[@]}" \
    -extensions cpp,h "${folders[@]}" -ts "$1"
}
folders=("$@")
case "$mode" in
update)
  extract "$ts"
  ;;
check)
  work=$(mktemp -d "${TMPDIR:-/tmp}/translations.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cp "$ts" "$work/catalog.ts"
  extract "$work/catalog.ts"
  if ! cmp -s "$ts" "$work/catalog.ts"; then
    echo "FAILED: $(basename "$ts") is not up to date with the sources" \
      "(cmake --build build --target update_NAME_translations):" >&2
    diff "$ts" "$work/catalog.ts" | head -n 40 >&2
    exit 1
  fi
  unfinished=$(grep -c 'type="unfinished"\|type="vanished"\|type="obsolete"' "$ts" || true)
  if [[ "$unfinished" != 0 ]]; then
    echo "FAILED: $(basename "$ts") has $unfinished entries without a finished translation:" >&2
    grep -B3 'type="unfinished"\|type="vanished"\|type="obsolete"' "$ts" | head -n 40 >&2
    exit 1
  fi
  echo "$(basename "$ts"): every text has its translation"
  ;;
*)
  echo "usage: translations.sh update|check LUPDATE TS DIR..." >&2
  exit 2
  ;;
esac
