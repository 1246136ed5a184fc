#!/usr/bin/env bash
# Runs one test binary with private data, config, cache and runtime folders.
# usage: run-isolated.sh KIND BINARY [ARGS...]
set -u
kind=$1; shift
root=$(mktemp -d "${TMPDIR:-/tmp}/tindelle-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/data" "$root/config" "$root/share" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export TINDELLE_DATA_DIR="$root/data"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/share" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime" HOME="${HOME:-$root}"
export TINDELLE_TEST_ROOT="$root"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QUICK_BACKEND=software
export QT_LOGGING_RULES="qt.webenginecontext=false"
case "$kind" in
  unit|widget) export QT_QPA_PLATFORM=offscreen; "$@" ;;
  bus)
    # The calendar service is started by the bus and takes its folders from
    # the bus's environment: the private HOME and XDG folders must be exported
    # before the bus starts, or the service writes into the real home.
    export HOME="$root/home" GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME"
    dbus-run-session -- "$@" ;;
  emptybus)
    # A session bus that starts no service at all.
    export HOME="$root/home" GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME"
    cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$root/bus.conf" -- "$@" ;;
  e2e)
    unset DISPLAY WAYLAND_DISPLAY
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@" ;;
  *) echo "unknown test kind $kind" >&2; exit 2 ;;
esac
exit $?
