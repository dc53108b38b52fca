#!/usr/bin/env bash
# Stop latency of the service body: from the stop request to the end of the
# program, with a child that ignores interrupts, for the Linux console run
# (SIGINT), the console run under Wine (Ctrl+C) and the service under Wine's
# service manager (ControlService stop to stopped); each beside the
# platform's own cost of ending a process. Not a test: it prints figures.
#   bench/stop.sh [rounds (15)]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}

./build.sh setup
for preset in windows linux; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

work=$(mktemp -d)
prefix="$PWD/build/windows/wineprefix"
cleanup() {
  cmake/wine-server.sh "$prefix" stop
  rm -rf "$work"
}
trap cleanup EXIT

# Linux: the installation with the real perl and a script that ignores interrupts.
cmake --install build/linux --prefix "$work/linux" >/dev/null
cat > "$work/linux/Tidewick/twk.pl" <<'PERL'
$| = 1;
$SIG{INT} = 'IGNORE' if $ENV{TWK_BENCH_IGNORE_INT};
print "running\n";
sleep 60;
PERL

# Windows: the console program and the test build that runs as a service, the
# fake perl.exe in the root with its settings beside it.
win="$work/win root"
mkdir -p "$win/svc" "$win/Tidewick"
: > "$win/Tidewick/twk.pl"
cp build/windows/twkservice4/twkservice4.exe "$win/svc/"
cp build/windows/twkservice4/twkservice4_as_service.exe "$win/svc/service.exe"
cp build/windows/tests/helpers/fake-perl/perl.exe "$win/"
printf 'FAKE_PERL_SLEEP_MS=60000\nFAKE_PERL_IGNORE_INT=1\n' > "$win/fake-perl.env"
windows() { printf 'Z:%s' "${1//\//\\}"; }

cmake/wine-server.sh "$prefix" start
python3 bench/stop_latency.py "$rounds" "$work/linux" "$win" "$PWD/cmake/wine-run.sh" "$prefix" \
  "$PWD/build/windows/tests/helpers/signal_probe.exe"
cmake/wine-run.sh "$prefix" build/windows/bench/service_stop.exe "$(windows "$win/svc/service.exe")" \
  "$(windows "$win/perl.exe")" "$rounds"
