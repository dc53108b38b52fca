#!/usr/bin/env bash
# How the Windows console run ends under load: many console runs of
# twkservice4.exe under Wine, each in an installation with the fake perl
# running, each interrupted, counted by how they ended (exit code 0, a
# crash with its signal, or no end within 20 s). Each worker has a private
# prefix and shares two CPUs with two busy loops: as root, a control group
# limited to two CPUs' time, so that the worker's threads and its wineserver
# stall together at the quota's edge wherever they stand (which is what shows
# a race at the end); else a pair of cores. A crash leaves a core where the
# system's core pattern puts it. Not a test: it prints counts.
#   bench/console_end.sh [runs per worker (250)] [workers (4)]
#   PROGRAM=path/to/twkservice4.exe to try another build
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-250}
workers=${2:-4}
repo=$PWD
program=${PROGRAM:-$repo/build/windows/twkservice4/twkservice4.exe}
fake_perl=$repo/build/windows/tests/helpers/fake-perl/perl.exe
[ -f "$program" ] && [ -f "$fake_perl" ] || { echo "build the windows preset first" >&2; exit 1; }

work=$(mktemp -d /tmp/console-end-XXXXXX)
cores=$(nproc)
echo "work directory: $work"

# Moves the calling shell, and so all it starts, into its share of the CPUs.
confine() {
  local v1=/sys/fs/cgroup/cpu/$1 v2=/sys/fs/cgroup/$1
  if [ -w /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && mkdir -p "$v1"; then
    echo 200000 > "$v1/cpu.cfs_quota_us" && echo "$BASHPID" > "$v1/tasks"
  elif grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null && mkdir -p "$v2" 2>/dev/null; then
    echo "200000 100000" > "$v2/cpu.max" && echo "$BASHPID" > "$v2/cgroup.procs"
  else
    taskset -pc "$2" "$BASHPID" >/dev/null
  fi
}

# One worker: `runs` console runs, a line "<run> <exit code, signal N or hung>" each.
worker() {
  local dir=$1 prefix=$1/prefix root="$1/inst root"
  mkdir -p "$root/Tidewick" "$root/svc"
  cp "$program" "$root/svc/twkservice4.exe"
  cp "$fake_perl" "$root/"
  : > "$root/Tidewick/twk.pl"
  "$repo/cmake/wine-server.sh" "$prefix" start
  local busy=()
  for _ in 1 2; do sh -c 'while :; do :; done' & busy+=($!); done
  ulimit -c unlimited
  local i pid status
  for i in $(seq "$runs"); do
    rm -f "$dir/out"
    (cd "$dir" && FAKE_PERL_SLEEP_MS=60000 FAKE_PERL_PID="$dir/perl.pid" \
      exec "$repo/cmake/wine-run.sh" "$prefix" "$root/svc/twkservice4.exe" >"$dir/out" 2>"$dir/err.$i" </dev/null) &
    pid=$!
    for _ in $(seq 400); do grep -q "fake perl running" "$dir/out" 2>/dev/null && break; sleep 0.05; done
    # Perl runs; the interrupt comes while the program's tasks wait, at a moment that varies.
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    sleep 1
    kill -INT "$pid"
    status=hung
    for _ in $(seq 400); do kill -0 "$pid" 2>/dev/null || { status=; break; }; sleep 0.05; done
    [ -n "$status" ] && kill -KILL "$pid"
    local code=0
    wait "$pid" || code=$?
    if [ -z "$status" ]; then status=$code; [ "$code" -gt 128 ] && status="signal $((code - 128))"; fi
    echo "$i $status"
    [ "$status" = 0 ] && rm -f "$dir/err.$i"
    # The perl that a crashed or hung run left behind, by its Windows process id.
    if [ "$status" != 0 ] && [ -s "$dir/perl.pid" ]; then
      "$repo/cmake/wine-run.sh" "$prefix" taskkill /f /pid "$(tr -d '\r\n' < "$dir/perl.pid")" >/dev/null 2>&1 || true
    fi
    rm -f "$dir/perl.pid"
  done
  kill "${busy[@]}"
  "$repo/cmake/wine-server.sh" "$prefix" stop
}

pids=()
for w in $(seq "$workers"); do
  first=$(( (2 * (w - 1)) % cores ))
  mkdir -p "$work/$w"
  (confine "$(basename "$work")-$w" "$first,$(( (first + 1) % cores ))" && worker "$work/$w") > "$work/$w.log" 2>&1 &
  pids+=($!)
done
wait "${pids[@]}"
for w in $(seq "$workers"); do
  rmdir "/sys/fs/cgroup/cpu/$(basename "$work")-$w" "/sys/fs/cgroup/$(basename "$work")-$w" 2>/dev/null || true
done

cat "$work"/*.log | awk '/^[0-9]+ / { $1 = ""; sub(/^ /, ""); n[$0]++; all++ }
  END { printf "%d console runs:", all; for (k in n) printf "  %s: %d", (k == "0" ? "exit code 0" : k), n[k]; print "" }'
