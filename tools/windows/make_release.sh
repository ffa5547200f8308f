#!/usr/bin/env bash
# Lays out a release of the Windows programs, as a folder and as a zip:
#
#   OUT/Orvane/Orvane Setup.exe
#   OUT/Orvane/files/panel/...            (the panel's own files)
#   OUT/Orvane/files/panel/bin/velmo.exe  (the engine)
#   OUT/Orvane.zip                        (the same folder, zipped)
#
#   tools/windows/make_release.sh WINDOWS_BUILD_DIR PANEL_DIR OUT_DIR
#
# The panel comes from PANEL_DIR, which must hold its index.html; the two
# programs come from the cross build and are stripped of their debug data.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 WINDOWS_BUILD_DIR PANEL_DIR OUT_DIR" >&2; exit 2; }
build=$1 panel=$2 out=$3
engine="$build/engine/velmo.exe"
setup="$build/setup/Orvane Setup.exe"

for f in "$engine" "$setup"; do
  [ -f "$f" ] || { echo "missing $f: build the Windows programs first" >&2; exit 1; }
done
[ -f "$panel/index.html" ] || { echo "$panel is not a panel: it has no index.html" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
root="$out/Orvane"
rm -rf "$root" "$out/Orvane.zip"
mkdir -p "$root/files/panel"
cp -R "$panel/." "$root/files/panel/"
mkdir -p "$root/files/panel/bin"
x86_64-w64-mingw32-strip -o "$root/files/panel/bin/velmo.exe" "$engine"
x86_64-w64-mingw32-strip -o "$root/Orvane Setup.exe" "$setup"
(cd "$out" && cmake -E tar cf Orvane.zip --format=zip Orvane)
echo "$root"
echo "$out/Orvane.zip"
