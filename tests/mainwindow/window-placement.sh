#!/usr/bin/env bash
# window-placement.sh <app_tests> <width>x<height> <scale> [filter]: the window placement tests
# (or those of the gtest filter) under Xvfb with a small window manager (openbox) that frames
# the windows as a desktop does.
set -euo pipefail
tests=$1 size=$2 scale=$3 filter=${4:-WindowPlacementX11.EveryWindow*}
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
  openbox --sm-disable & wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR='"$scale"' "$0" --gtest_filter="$1"
  rc=$?
  kill "$wm" 2>/dev/null || true
  exit $rc' "$tests" "$filter"
