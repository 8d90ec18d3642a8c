#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program on the
# bundled sample.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what is run here: the program, the launcher it starts at exit and
# the command-line tool.
cmake --build "$root/build" --target Kelvora Pivona kelvora-cli
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: Kelvora is a desktop program and needs a desktop session (no DISPLAY or WAYLAND_DISPLAY is set)." >&2
  echo "run: without one, start it under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1600x900x24' $root/build/src/ui/Kelvora $root/res/sample/sample.XSY" >&2
  echo "run: or use the command line: $root/build/src/cli/kelvora-cli info $root/res/sample/sample.XSY" >&2
  exit 1
fi
exec "$root/build/src/ui/Kelvora" "$root/res/sample/sample.XSY"
