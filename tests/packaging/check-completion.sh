#!/usr/bin/env bash
# check-completion.sh DIR: drives the bash completion functions in DIR (rotobench and
# rotobench-board, as installed) the way bash does, with the words of a command line, and
# checks what they offer. Exit code 0 when every case gives what it should.
set -uo pipefail
dir=$1
# compopt works only while bash itself completes; here it has nothing to do.
compopt() { :; }
# shellcheck source=/dev/null
source "$dir/rotobench"
# shellcheck source=/dev/null
source "$dir/rotobench-board"

failures=0
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
mkdir "$workdir/shots" "$workdir/shelf"
cd "$workdir"

# expect FUNCTION "EXPECTED REPLIES (joined by |)" WORD...: the words are the command line
# as bash splits it, the last one being the word under the cursor (quotes already removed,
# as readline passes it).
expect() {
  local function=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local sorted got
  mapfile -d '' -t sorted < <(printf '%s\0' "${COMPREPLY[@]}" | LC_ALL=C sort -z)
  got=$(IFS='|'; echo "${sorted[*]}")
  if [ "$got" != "$expected" ]; then
    echo "completion of \"${COMP_WORDS[*]}\": expected \"$expected\", got \"$got\"" >&2
    failures=$((failures + 1))
  fi
}

expect _rotobench "--screenshot|--script" rotobench --sc
expect _rotobench "--quit-after" rotobench -d --qu
expect _rotobench "--json" rotobench --j
expect _rotobench "about|comsettings|connect|direction|disconnect|download|history|pattern|quit|run|screenshot|setup|stop|wait" \
  rotobench --script ""
expect _rotobench "connect; direction|connect; disconnect|connect; download" rotobench --script "connect; d"
expect _rotobench "run 100;setup close|run 100;setup open" rotobench --telemetry --script "run 100;setup "
expect _rotobench "connect"$'\n'"  pattern open" rotobench --script "connect"$'\n'"  pattern o"
expect _rotobench "pattern run" rotobench --script "pattern r"
expect _rotobench "pattern start|pattern stop" rotobench --script "pattern st"
expect _rotobench "connect; pattern run shelf|connect; pattern run shots" rotobench --script "connect; pattern run sh"
expect _rotobench "wait 1; screenshot shelf|wait 1; screenshot shots" rotobench --script "wait 1; screenshot sh"
expect _rotobench "" rotobench --script "run 1"
expect _rotobench "connect" rotobench --script = "con"
expect _rotobench "shelf|shots" rotobench --screenshot sh
expect _rotobench "" rotobench --quit-after ""

expect _rotobench_board "--baud" rotobench-board --ba
expect _rotobench_board "115200|1200|19200" rotobench-board --baud 1
expect _rotobench_board "9600" rotobench-board --baud = 96
expect _rotobench_board "--fault-at" rotobench-board --state s.ini --fa
expect _rotobench_board "" rotobench-board --seed ""
expect _rotobench_board "shelf|shots" rotobench-board --state sh
expect _rotobench_board "shelf|shots" rotobench-board --log sh

if [ "$failures" -ne 0 ]; then
  echo "check-completion.sh: $failures case(s) failed" >&2
  exit 1
fi
echo "Bash completion: every case completes as expected"
