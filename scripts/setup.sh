#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when
# they are all present. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git python3
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libstb-dev libepoxy-dev libpng-dev glslang-tools
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core fonts-wqy-microhei
  libopenal-dev libvorbis-dev
  angelscript-dev libangelscript-addon2.35.1
  libenet-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev
  nlohmann-json3-dev
  xvfb xauth xdotool unzip xfonts-base x11-utils
  openssl iproute2
  libsecret-1-dev libsecret-tools gnome-keyring dbus-daemon python3-cryptography
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
