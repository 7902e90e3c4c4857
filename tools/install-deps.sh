#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libqt6printsupport6 libqt6svg6 qt6-translations-l10n
  qt6-l10n-tools qt6-tools-dev
  libgtest-dev poppler-utils desktop-file-utils appstream
  nlohmann-json3-dev libsqlite3-dev libssl-dev zlib1g-dev libsystemd-dev systemd python3
  pybind11-dev python3-dev python3-pandas python3-dask python3-distributed
  lintian dpkg-dev shared-mime-info libglib2.0-bin
  fonts-liberation fontconfig
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
