#!/bin/sh
# Runs a Windows program under Wine in the build tree's private prefix.
#   wine-run.sh PREFIX PROGRAM [ARG...]
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files in the locale's encoding: UTF-8, whatever the caller has.
export LC_ALL=C.UTF-8
exec wine "$@"
