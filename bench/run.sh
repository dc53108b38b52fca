#!/usr/bin/env bash
# Launch cost, memory and idle wake-ups of the launcher against perl alone and
# against tini and dumb-init running the same perl command. Not a test: it
# prints figures and ratios and never fails on a number.
#   bench/run.sh [launches per batch (300)] [rounds (9)]
set -euo pipefail
cd "$(dirname "$0")/.."

batch=${1:-300}
rounds=${2:-9}

missing=()
for p in tini dumb-init python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
cmake --install build/linux --prefix "$root" >/dev/null
cat > "$root/Tidewick/twk.pl" <<'PERL'
sleep $ENV{BENCH_SLEEP} if $ENV{BENCH_SLEEP};
exit 0;
PERL

exec python3 bench/measure.py "$batch" "$rounds" "$root" "$(command -v perl)" "$(command -v tini)" "$(command -v dumb-init)"
