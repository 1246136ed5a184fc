#!/usr/bin/env bash
# Builds a Release build of Tindelle and starts it with its panel open.
# Extra arguments go to the app (for example: --data-dir /tmp/try).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINDELLE_BENCH=OFF >/dev/null
cmake --build build/release --target tindelle
# The web engine's sandbox refuses to run as root.
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1
app=build/release/src/app/main/tindelle
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running Tindelle on a virtual screen (xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$app" --open "$@"
fi
exec "$app" --open "$@"
