#!/usr/bin/env bash
# Runs the Windows programs under Wine, in a fresh Wine prefix inside the
# Windows build folder and on a virtual X display:
#   - velmo.exe version exits 0 and names itself;
#   - "Orvane Setup.exe", its message boxes answered with xdotool (Return for
#     OK and Yes, n for No), installs the panel under the prefix's AppData,
#     writes the six debug-mode registry values and passes its engine probe;
#     a second run answered No removes the panel again;
#   - when a Linux build of velmo is given, velmo.exe answers sync requests
#     like it (compare_sync.py): the same document for PCM clips, and for a
#     shoot with a clip in every format the same placement within one
#     analysis sample;
#   - and every command answers like it on a shoot of cards
#     (compare_commands.py): sync in both modes, align with Windows paths,
#     export; the largest difference per command and key goes to the log.
#
#   tools/windows/wine_stage.sh WINDOWS_BUILD_DIR [LINUX_VELMO]
#
# Every Wine call runs under a time limit; a step that runs out of time is
# tried once more before the stage fails. A missing tool fails the stage.
set -euo pipefail

fail() { echo "wine stage FAILED: $*" >&2; exit 1; }
log() { echo "== wine: $*" >&2; }

[ $# -ge 1 ] || { echo "usage: $0 WINDOWS_BUILD_DIR [LINUX_VELMO]" >&2; exit 2; }
for tool in wine wineboot wineserver xvfb-run xauth xdotool timeout python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./run deps installs it)"
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
linux_velmo=${2:-}

# Message boxes need a display: run the whole stage on a virtual one.
if [ -z "${VELMO_WINE_ON_XVFB:-}" ]; then
  export VELMO_WINE_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX="$build/wine-prefix"
# No runtime or browser-engine download prompts in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

# timed SECONDS COMMAND...: a time-limited step, tried once more on time-out.
timed() {
  local limit=$1 rc=0
  shift
  timeout -k 10 "$limit" "$@" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    log "timed out after ${limit}s, trying once more: $*"
    wineserver -k 2>/dev/null || true
    rc=0
    timeout -k 10 "$limit" "$@" || rc=$?
  fi
  return "$rc"
}

engine="$build/engine/velmo.exe"
[ -f "$engine" ] || fail "$engine is missing"

log "fresh prefix $WINEPREFIX"
rm -rf "$WINEPREFIX"
timed 240 wineboot -i >/dev/null 2>&1 || fail "wineboot did not finish"
timed 120 wineserver -w || fail "wineserver did not settle"

log "velmo.exe version"
version=$(timed 120 wine "$engine" version | tr -d '\r') || fail "velmo.exe version did not exit 0"
[ "$version" = "velmo 1.0.0" ] || fail "velmo.exe version printed '$version'"

release="$build/wine-release"
"$here/make_release.sh" "$build" "$repo/tests/windows/panel" "$release" >/dev/null
setup="$release/Orvane/Orvane Setup.exe"

# setup_run KEY...: starts the installer, answers each of its boxes in turn
# with one key, and ends with the installer's exit code (124: out of time).
setup_run() {
  local pid wid tries code=0
  timeout -k 10 120 wine "$setup" &
  pid=$!
  for key in "$@"; do
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Orvane 1\.0\.0$' | head -n 1) || true
    if [ -z "$wid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 124
    fi
    # Wait for this box to close before looking for the next one; press the
    # key again if the first press did not reach it.
    for tries in $(seq 100); do
      if [ $((tries % 30)) -eq 1 ]; then
        xdotool windowfocus "$wid" 2>/dev/null || true
        xdotool key --clearmodifiers "$key"
      fi
      sleep 0.1
      xdotool search --onlyvisible --name '^Orvane 1\.0\.0$' 2>/dev/null | grep -qx "$wid" || break
    done
  done
  wait "$pid" || code=$?
  return "$code"
}

# setup_answered KEY...: setup_run, tried once more when it ran out of time.
setup_answered() {
  local code=0
  setup_run "$@" || code=$?
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    log "the installer ran out of time, trying once more"
    wineserver -k 2>/dev/null || true
    code=0
    setup_run "$@" || code=$?
  fi
  return "$code"
}

user_root=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
panel="$user_root/AppData/Roaming/Adobe/CEP/extensions/com.quorrin.orvane"

log "Orvane Setup: fresh install"
[ ! -e "$panel" ] || fail "the fresh prefix already holds $panel"
code=0
setup_answered Return Return || code=$?
[ "$code" -eq 0 ] || fail "the install ended with exit code $code"
[ -f "$panel/index.html" ] && [ -f "$panel/js/main.js" ] && [ -f "$panel/bin/velmo.exe" ] ||
  fail "the panel was not copied to $panel"
for n in 9 10 11 12 13 14; do
  timed 60 wine reg query "HKCU\\Software\\Adobe\\CSXS.$n" /v PlayerDebugMode 2>/dev/null | tr -d '\r' |
    grep -Eq '^ *PlayerDebugMode +REG_SZ +1$' || fail "PlayerDebugMode is not set for CSXS.$n"
done

log "Orvane Setup: second run, No removes the panel"
code=0
setup_answered n Return || code=$?
[ "$code" -eq 0 ] || fail "the removal ended with exit code $code"
[ ! -e "$panel" ] || fail "$panel is still there after removal"

if [ -n "$linux_velmo" ]; then
  log "velmo.exe sync against the Linux build"
  # the shoot generator needs numpy: take the first python3 that has it
  for py in python3 /usr/bin/python3; do "$py" -c 'import numpy' 2>/dev/null && break; done
  timed 600 "$py" "$here/compare_sync.py" --linux "$linux_velmo" --windows "$engine" \
    --work "$build/wine-shoot" || fail "velmo.exe sync differs from the Linux build"
  log "velmo.exe sync, align and export against the Linux build"
  timed 600 "$py" "$here/compare_commands.py" --linux "$linux_velmo" --windows "$engine" \
    --work "$build/wine-cards" || fail "a velmo.exe command differs from the Linux build"
fi

timed 60 wineserver -w || true
log "passed"
