#!/bin/sh
# Starts or ends the private prefix's persistent wineserver for a test run.
#   wine-server.sh PREFIX start|stop
WINEPREFIX=$1
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files in the locale's encoding: UTF-8, whatever the caller has.
export LC_ALL=C.UTF-8
case $2 in
start)
    mkdir -p "$WINEPREFIX"
    # Fails harmlessly when a server for the prefix already runs.
    wineserver -p </dev/null >/dev/null 2>&1
    # Creates the prefix on first use and starts Wine's own services, so that
    # no test's output pipe is inherited by them.
    wineboot </dev/null >/dev/null 2>&1
    [ -d "$WINEPREFIX/drive_c/windows/system32" ]
    ;;
stop)
    # Waits for the server to be gone, so that a run right after starts afresh
    # rather than meeting a server that is still ending.
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    exit 0
    ;;
*)
    echo "usage: wine-server.sh PREFIX start|stop" >&2
    exit 2
    ;;
esac
