#!/usr/bin/env bash
# Takes the README's screenshots of both programs in a virtual display with a window manager.
# Needs xvfb, openbox, xdotool and imagemagick (not needed for building or testing).
#   tools/make-screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs"
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/screenshots-XXXXXX") # no "." in the path: the window names outputs after the first one
display=:97
Xvfb "$display" -screen 0 1680x1050x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
openbox > /dev/null 2>&1 &
sleep 1

# A window's outer frame, found by its title.
shoot() {
  local title=$1 file=$2 id
  id=$(xdotool search --sync --onlyvisible --name "$title" | head -n 1)
  sleep 1
  import -window "$id" -frame "$out/$file"
}

cp "$root/samples/s12-ebcdic.cdr" "$work/"
(cd "$build/bin" && ./orvalo "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &)
shoot "^Orvalo$" orvalo.png
pkill -f "$build/bin/orvalo" || true

"$build/bin/bytevis" "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &
shoot "Редактируемый файл" bytevis.png
# The record panel (F9) on the fourth record, its field 5 marked.
id=$(xdotool search --onlyvisible --name "Редактируемый файл" | head -n 1)
xdotool windowactivate --sync "$id" key F9 alt+Down alt+Down alt+Down alt+Down Right Right Right Right
sleep 1
import -window "$id" -frame "$out/bytevis-records.png"
# The record table (F11) instead of the panel, filtered on "KZN" (Ctrl+F, the text, Enter).
xdotool windowactivate --sync "$id" key F9 F11 ctrl+f
xdotool type --delay 50 KZN
xdotool key Return
sleep 1
import -window "$id" -frame "$out/bytevis-table.png"
kill $! || true
sleep 1 # the window gone before the next is looked for

# The two samples compared (Файлы → Сравнить с файлом..., its fourth item), wide enough for both.
"$build/bin/bytevis" "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &
id=$(xdotool search --sync --onlyvisible --name "Редактируемый файл" | head -n 1)
xdotool windowactivate --sync "$id" windowsize --sync "$id" 1200 600
sleep 1
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove $((X + 32)) $((Y - 12)) click 1
sleep 1
xdotool key Down Down Down Down Return
sleep 1
cp "$root/samples/s12-ascii.cdr" "$work/"
xdotool type --delay 20 "$work/s12-ascii.cdr"
xdotool key Return
sleep 2
import -window "$id" -frame "$out/bytevis-compare.png"
kill $! || true
sleep 1 # the window gone before the next is looked for
# The data inspector (F12) on the first record's date, and two bookmarks (Ctrl+B) in their list.
"$build/bin/bytevis" "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &
id=$(xdotool search --sync --onlyvisible --name "Редактируемый файл" | head -n 1)
xdotool windowactivate --sync "$id" windowsize --sync "$id" 1250 720
sleep 1
xdotool key shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right
xdotool key ctrl+b
sleep 1
xdotool type --delay 20 "block header"
xdotool key Return
sleep 1
xdotool windowactivate --sync "$id" key Down Down Down Down Down Down Down Down Right Right
xdotool key ctrl+b
sleep 1
xdotool type --delay 20 "date of record 2"
xdotool key Return
sleep 1
xdotool windowactivate --sync "$id" key F12
sleep 1
import -window "$id" -frame "$out/bytevis-tools.png"
kill $! || true
sleep 1 # the window gone before the next is looked for
# Both programs in English, as an English desktop shows them: the converter, and the viewer with
# its record panel.
(cd "$build/bin" && LANGUAGE=en_GB LANG=en_GB.UTF-8 ./orvalo "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &)
shoot "^Orvalo$" orvalo-en.png
pkill -f "$build/bin/orvalo" || true
"$build/bin/bytevis" --lang en "$work/s12-ebcdic.cdr" > /dev/null 2>&1 &
id=$(xdotool search --sync --onlyvisible --name "Edited file" | head -n 1)
xdotool windowactivate --sync "$id" key F9 alt+Down alt+Down
sleep 1
import -window "$id" -frame "$out/bytevis-en.png"
kill $! || true
sleep 1 # the window gone before the next is looked for

echo "written: $out/orvalo.png $out/bytevis.png $out/bytevis-records.png $out/bytevis-table.png" \
  "$out/bytevis-compare.png $out/bytevis-tools.png $out/orvalo-en.png $out/bytevis-en.png"
