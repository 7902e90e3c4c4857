#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed programs from elsewhere,
# then builds the Debian package and looks at its file list.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null

# The converter finds its installed tables from another working directory.
mkdir "$work/elsewhere"
cp "$prefix/share/orvalo/samples/s12-ebcdic.cdr" "$work/elsewhere/calls.cdr"
(cd "$work/elsewhere" && "$prefix/bin/orvalo" --convert calls.cdr > /dev/null) ||
  fail "the installed orvalo could not convert without --tables"
[[ -s "$work/elsewhere/calls.txt" ]] || fail "no output from the installed orvalo"

[[ "$("$prefix/bin/bytevis" --version)" == "Bytevis 1.2.0.1" ]] || fail "bytevis --version"

for program in orvalo bytevis; do
  for size in 16 32 48 64 128 256; do
    [[ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$program.png" ]] ||
      fail "no $size pixel icon of $program"
  done
  [[ -s "$prefix/share/icons/hicolor/scalable/apps/$program.svg" ]] || fail "no SVG of $program"
  [[ -s "$prefix/share/man/man1/$program.1.gz" ]] || fail "no compressed man page of $program"
  [[ -s "$prefix/share/man/ru/man1/$program.1.gz" ]] || fail "no Russian man page of $program"
  desktop="$prefix/share/applications/$program.desktop"
  [[ -s "$desktop" ]] || fail "no desktop entry of $program"
  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate --no-hints "$desktop" || fail "$desktop does not validate"
  fi
done
for metainfo in "$prefix"/share/metainfo/*.metainfo.xml; do
  if command -v appstreamcli > /dev/null; then
    appstreamcli validate --no-net "$metainfo" > /dev/null || fail "$metainfo does not validate"
  fi
done

[[ "$("$prefix/bin/orvalo" --version)" == "Orvalo 1.0.1" ]] || fail "orvalo --version"
[[ -s "$prefix/share/bash-completion/completions/orvalo" ]] || fail "no bash completion"
bash -n "$prefix/share/bash-completion/completions/orvalo" || fail "the bash completion does not parse"

# The Python module imports from the installed tree and finds the installed tables.
python3_system=/usr/bin/python3
if [[ -x "$python3_system" ]]; then
  (cd "$work/elsewhere" &&
    PYTHONPATH="$prefix/lib/python3/dist-packages" "$python3_system" -c '
import orvalo, sys
records = list(orvalo.read("calls.cdr"))
assert records and records[0]["block"] == 1, records[:1]
assert orvalo.__file__.startswith(sys.argv[1]), orvalo.__file__
' "$prefix") || fail "the installed Python module could not read a file"
fi

# Call-record files are known by their MIME type, with the package's MIME data only.
if command -v update-mime-database > /dev/null && command -v gio > /dev/null; then
  mkdir -p "$work/xdg/mime/packages"
  cp "$prefix/share/mime/packages/orvalo.xml" "$work/xdg/mime/packages/"
  update-mime-database "$work/xdg/mime" 2> /dev/null || fail "the MIME data does not build"
  for sample in "$prefix"/share/orvalo/samples/*.cdr; do
    type=$(XDG_DATA_HOME="$work/xdg" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type \
      "$sample" | sed -n 's/.*standard::content-type: //p')
    [[ "$type" == application/x-s12-call-records ]] || fail "$sample is taken for \"$type\""
  done
fi

# The package holds the programs, the tables, the desktop entries and the icons.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > /dev/null)
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/orvalo usr/bin/bytevis usr/share/orvalo/ebcdic-ascii \
  usr/share/orvalo/ascii-ebcdic usr/share/applications/bytevis.desktop \
  usr/lib/python3/dist-packages/orvalo/__init__.py usr/lib/python3/dist-packages/orvalo/dask.py \
  usr/share/applications/orvalo.desktop usr/share/icons/hicolor/48x48/apps/bytevis.png \
  usr/share/icons/hicolor/scalable/apps/orvalo.svg; do
  grep -q "\./$file\$" <<< "$contents" || fail "the package lacks $file"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"
dpkg-deb -f "$deb" Depends | grep -q "python3 (>=" || fail "the package does not depend on Python 3"
grep -q '\./usr/lib/python3/dist-packages/orvalo/_orvalo\..*\.so$' <<< "$contents" ||
  fail "the package lacks the Python extension"
dpkg-deb -f "$deb" Depends | grep -q "libc6 (>=" || fail "the package's Depends lack the C library"
for file in "usr/lib/systemd/system/orvalo-watch@.service" usr/lib/sysusers.d/orvalo.conf \
  usr/share/doc/orvalo-bytevis/examples/watch.conf; do
  grep -q "\./$file\$" <<< "$contents" || fail "the package lacks $file"
done
dpkg-deb -I "$deb" postinst > /dev/null || fail "the package has no postinst"
for file in usr/share/doc/orvalo-bytevis/copyright usr/share/doc/orvalo-bytevis/changelog.gz \
  usr/share/mime/packages/orvalo.xml usr/share/man/man1/orvalo.1.gz \
  usr/share/man/ru/man1/orvalo.1.gz usr/share/man/ru/man1/bytevis.1.gz; do
  grep -q "\./$file\$" <<< "$contents" || fail "the package lacks $file"
done

# lintian finds no error but the maintainer's address (a placeholder until the project has a
# real one).
if command -v lintian > /dev/null; then
  errors=$(lintian "$deb" 2> /dev/null | grep '^E:' | grep -v -e 'bogus-mail-host' || true)
  [[ -z "$errors" ]] || fail "lintian: $errors"
fi
echo "installed and packaged"
