#!/usr/bin/env bash
# Sets up a Debian machine, builds both systems' programs and runs them.
#   ./build.sh demo   set up, build, and show the programs at work
#   ./build.sh test   set up, build every preset, and run every test
#   ./build.sh setup  only install what is missing
set -euo pipefail
cd "$(dirname "$0")"
repo=$PWD

# The compiler runtime (libFuzzer, sanitizers) is added for the clang that is installed.
packages=(
  cmake ninja-build g++ perl tmux googletest unicode-data
  g++-mingw-w64-x86-64 wine wine64
  clang
)

# The packages named that are not installed.
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# The major version of the installed clang, else of the one apt would install.
clang_major() {
  if command -v clang >/dev/null; then
    clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p'
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9]*\)$/\1/p'
  fi | head -n 1
}

# Installs the packages as root, or through sudo when it needs no password;
# otherwise ends at once, saying what to install.
install() {
  [ $# -eq 0 ] && return
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
      echo "build.sh: missing packages: $*; install them with: sudo apt-get install $*" >&2
      exit 1
    fi
    sudo=(sudo -n)
  fi
  echo "Installing: $*"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

setup() {
  local major need
  major=$(clang_major)
  need=$(missing "${packages[@]}" ${major:+"libclang-rt-$major-dev"})
  install $need
  if [ -z "$major" ]; then
    major=$(clang_major)
    install $(missing "libclang-rt-$major-dev")
  fi
}

build() {
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  done
}

wine_run() {
  "$repo/cmake/wine-run.sh" "$repo/build/windows/wineprefix" "$@"
}

demo() {
  build windows linux
  cmake/wine-server.sh "$PWD/build/windows/wineprefix" start
  trap 'cmake/wine-server.sh "$PWD/build/windows/wineprefix" stop' EXIT
  echo "== twkservice4.exe --help (Windows build, under Wine)"
  wine_run build/windows/twkservice4/twkservice4.exe --help
  echo "== twkservice4.exe -v"
  wine_run build/windows/twkservice4/twkservice4.exe -v
  echo "== twkservice4.exe -z"
  wine_run build/windows/twkservice4/twkservice4.exe -z || echo "(exit code $?)"
  echo "== twkservice4 -x \"start=PT10M&league-keys=a b\" (Linux build)"
  build/linux/twkservice4/twkservice4 -x "start=PT10M&league-keys=a b" && echo "(exit code 0)"
  demo_service
  demo_launcher
}

# The service's whole life under Wine's service manager, in an installation
# whose path holds a blank, with the fake perl.exe recording what it is given.
# Wine counts every process as interactive, so the test build, which differs
# only in that answer, stands in for the shipped program.
demo_service() {
  local root="$PWD/build/demo service" windows
  rm -rf "$root"
  cmake --install build/windows --prefix "$root" >/dev/null
  cp build/windows/twkservice4/twkservice4_as_service.exe "$root/service/twkservice4.exe"
  cp build/windows/tests/helpers/fake-perl/perl.exe "$root/"
  : > "$root/Tidewick/twk.pl"
  windows="Z:${root//\//\\}"
  # A service has the service manager's environment: the fake reads its settings from beside it.
  printf 'FAKE_PERL_RECORD=%s\\perl.txt\nFAKE_PERL_SLEEP_MS=600000\n' "$windows" > "$root/fake-perl.env"
  (
    cd "$root/service"
    echo "== twkservice4.exe -i -c prod -x \"start=PT10M&league-keys=a b\" (in $root/service)"
    wine_run twkservice4.exe -i -c prod -x "start=PT10M&league-keys=a b"
    echo "== twkservice4.exe -s"
    wine_run twkservice4.exe -s
    for _ in $(seq 100); do [ -s "$root/perl.txt" ] && break; sleep 0.1; done
    echo "== what the service's perl was given"
    cat "$root/perl.txt"
    echo "== twkservice4.exe -o"
    wine_run twkservice4.exe -o
    echo "== twkservice4.exe -u"
    wine_run twkservice4.exe -u
  )
}

# The launcher in a demo installation, with the real perl and a demo twk.pl.
demo_launcher() {
  local root="$PWD/build/demo"
  rm -rf "$root"
  cmake --install build/linux --prefix "$root" >/dev/null
  cp twk4/demo/twk.pl "$root/Tidewick/"
  echo "== $root/Tidewick/twk 'a b' --help '' (the script ends by itself after 1 s)"
  (cd /tmp && TWK_DEMO_SECONDS=1 "$root/Tidewick/twk" "a b" --help '') && echo "(exit code 0)" || echo "(exit code $?)"
  echo "== the same, with an interrupt after 1 s (as Ctrl+C at a terminal sends to both)"
  (cd /tmp && exec "$root/Tidewick/twk" x) &
  local launcher=$!
  sleep 1
  # Ctrl+C reaches the launcher and the script; here both are told by their ids.
  kill -INT "$launcher" $(pgrep -P "$launcher") 2>/dev/null || true
  local code=0
  wait "$launcher" || code=$?
  echo "(exit code $code)"
}

run_tests() {
  build windows linux linux-asan linux-tsan fuzz
  local failed=0
  # fuzz: a bounded libFuzzer run (about a minute); a crash or sanitizer report fails it.
  for preset in windows linux linux-asan linux-tsan fuzz; do
    echo "== tests: $preset"
    ctest --preset "$preset" || failed=1
  done
  return $failed
}

case "${1:-}" in
  setup) setup ;;
  demo) setup; demo ;;
  test) setup; run_tests ;;
  *) echo "usage: ./build.sh demo|test|setup" >&2; exit 2 ;;
esac
