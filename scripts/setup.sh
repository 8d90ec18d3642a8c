#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: these packages are missing; as root, run:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The font aliases the package ships, for the suite run from a build tree:
# LibreOffice then sets the reports' 宋体 and 黑体 in the faces they name.
aliases="$here/../res/fontconfig/30-kelvora-chinese-fonts.conf"
fonts_conf=/etc/fonts/conf.d/30-kelvora-chinese-fonts.conf
if [[ -d /etc/fonts/conf.d ]] && ! cmp -s "$aliases" "$fonts_conf"; then
  if [[ $(id -u) -eq 0 ]]; then
    install -m 0644 "$aliases" "$fonts_conf"
  elif command -v sudo >/dev/null 2>&1; then
    sudo install -m 0644 "$aliases" "$fonts_conf"
  else
    echo "setup: as root, run: install -m 0644 '$aliases' $fonts_conf" >&2
    exit 1
  fi
  echo "setup: installed the font aliases as $fonts_conf"
fi
