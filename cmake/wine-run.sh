#!/usr/bin/env bash
# Runs a Windows program under Wine the way CTest needs it:
#   wine-run.sh [--arch win32|win64] [--prefix DIR] PROGRAM.exe [ARG]...   run it
#   wine-run.sh [--arch win32|win64] [--prefix DIR] --boot                 boot the prefix only
#   wine-run.sh [--arch win32|win64] [--prefix DIR] --stop                 stop its wineserver
# The prefix is DIR, else $WINEPREFIX, else ~/.wine. A new prefix boots once
# (several seconds). win32 (the default) runs 32-bit programs with the `wine`
# command; win64 runs 64-bit ones with the 64-bit loader itself, since `wine`
# picks the 32-bit loader whenever 32-bit Wine is installed.
# Wine's helpers (wineserver, services, winedevice) outlive the program; they
# are started here with their output sent to /dev/null, so none of them
# holds CTest's output pipe after a test ended.
set -euo pipefail

arch=win32
while [ $# -ge 2 ]; do
  case "$1" in
    --arch) arch=$2 ;;
    --prefix) export WINEPREFIX=$2 ;;
    *) break ;;
  esac
  shift 2
done
case "$arch" in
  win32) wine=(wine) wineserver=wineserver ;;
  win64) wine=(/usr/lib/wine/wine64) wineserver=/usr/lib/wine/wineserver64 ;;
  *)
    echo "wine-run: --arch takes win32 or win64, not '$arch'" >&2
    exit 2
    ;;
esac
WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
# Wine takes only an absolute prefix.
case "$WINEPREFIX" in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=$arch
# No Mono or Gecko prompts, no desktop menus, and no debugger: a program that
# faults ends at once with one line about the fault and status 5 (the low
# byte of the exception code), rather than a debugger whose helpers would
# hold CTest's pipe.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d}
# Wine keeps its server's socket under $TMPDIR: one place for every caller,
# or a caller with a TMPDIR of its own would get a wineserver of its own.
export TMPDIR=/tmp
# No display: a message box fails at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY

# Starts the prefix's wineserver unless one runs, and with a new one Wine's
# helpers too (services, plugplay, winedevice): the first Wine program of a
# server session starts them and they inherit its output, so a test started
# first would leave CTest waiting on its pipe until the server ends.
start_server() {
  # Lingers a minute after its last client, then ends by itself.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1; then
    "${wine[@]}" wineboot.exe </dev/null >/dev/null 2>&1 || true
  fi
}

boot() {
  mkdir -p "$WINEPREFIX"
  # One at a time: CTest starts several tests at once.
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.booted" ]; then
    "$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
    "${wine[@]}" wineboot.exe -i </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.booted"
  fi
  start_server
  flock -u 9
  exec 9>&-
}

case "${1:-}" in
  --boot) boot ;;
  --stop) "$wineserver" -k </dev/null >/dev/null 2>&1 || true ;;
  "" | --*)
    echo "usage: wine-run.sh [--arch win32|win64] [--prefix DIR] PROGRAM.exe [ARG]... | --boot | --stop" >&2
    exit 2
    ;;
  *)
    boot
    # Wine 8.0 here now and then dies of SIGSEGV itself after the program
    # has ended (about 1 run in 300 of a test program; seen with programs
    # that do not touch this project's code). A fault of the program ends in
    # a Windows exception status instead, never in a signal, so only a
    # death by signal is run again, once, and said so.
    status=0
    "${wine[@]}" "$@" || status=$?
    if [ "$status" -eq 139 ]; then
      echo "wine-run: Wine itself died of SIGSEGV after $1; running it again" >&2
      status=0
      "${wine[@]}" "$@" || status=$?
    fi
    exit "$status"
    ;;
esac
