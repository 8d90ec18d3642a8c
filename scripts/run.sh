#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program on the
# bundled sample.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build"
exec "$root/build/src/ui/Kelvora" "$root/res/sample/sample.XSY"
