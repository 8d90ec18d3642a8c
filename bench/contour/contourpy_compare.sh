#!/usr/bin/env bash
# Times contourpy (Debian's python3-contourpy) on contour_bench's grids, to
# set beside `contour_bench --benchmark_filter=Recalculate`. Installs the
# package when it is missing; it is needed for this comparison only.
#
#   bench/contour/contourpy_compare.sh [CONTOUR_BENCH] [SHAPE ...]   (SHAPE: N or ROWSxCOLUMNS)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bench="${1:-$root/build/bench/contour/contour_bench}"
shift || true
if [[ ! -x "$bench" ]]; then
  echo "contourpy_compare: no contour_bench at $bench (build the bench target first)" >&2
  exit 1
fi
if ! dpkg-query -W -f='${Status}' python3-contourpy 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "contourpy_compare: python3-contourpy is missing; as root, run:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends python3-contourpy" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "contourpy_compare: installing python3-contourpy"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends python3-contourpy
fi
# Debian's own interpreter, which the package installs into.
exec /usr/bin/python3 "$here/contourpy_compare.py" "$bench" "$@"
