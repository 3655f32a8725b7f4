# Shared by scripts/run and scripts/test: installs the Debian packages that are
# missing, then configures and builds. Quiet when nothing is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VESTORIA_BUILD:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libqt6sql6-sqlite qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev qt6-webchannel-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-image-formats-plugins libgl-dev
  libpugixml-dev libmicrohttpd-dev libsqlite3-dev libmagick++-dev libsodium-dev libarchive-dev zlib1g-dev
  qtkeychain-qt6-dev libcurl4-openssl-dev libicu-dev libxcb1-dev
  libpng-dev libjpeg-dev libtiff-dev
  xdg-utils fonts-dancingscript fonts-liberation2
  # The test of the manual reads its pages with poppler.
  poppler-utils
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Installing packages needs root: as root we install them, as another user
  # through sudo where it exists; otherwise we say what to run, and as whom.
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      root_needed "${missing[@]}"
      return 1
    fi
    sudo=(sudo env DEBIAN_FRONTEND=noninteractive)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get update -qq \
     || ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    root_needed "${missing[@]}"
    return 1
  fi
}

# What to run when the packages could not be installed from here.
root_needed() {
  {
    echo "Vestoria needs these Debian packages, which are not installed: $*"
    if [ "$(id -u)" -eq 0 ]; then
      echo "They could not be installed (see apt-get's message above). Run, as root:"
    elif command -v sudo >/dev/null 2>&1; then
      echo "Installing packages needs root, and sudo could not do it for you. Run, as root:"
    else
      echo "Installing packages needs root, and this machine has no sudo. Run, as root"
      echo "(for example after 'su -'):"
    fi
    echo "  apt-get update && apt-get install --no-install-recommends $*"
    echo "then run this script again."
  } >&2
}

# Builds the targets named (everything when none is).
build() {
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    echo "Configuring the build in $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$BUILD" --parallel "$(nproc)" "${targets[@]}" | show_progress
}

# Ninja's progress, kept to one line on a terminal; warnings and errors as they
# come. Nothing at all when there was nothing to build. Read line by line in the
# shell: awk (mawk on Debian) reads a pipe in blocks, so the line would reach the
# terminal long after ninja wrote it.
show_progress() {
  local tty=0 open_line=0 line
  [ -t 1 ] && tty=1
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      "ninja: no work to do"*|*"Re-checking globbed directories"*) continue ;;
    esac
    if [[ "$line" =~ ^\[[0-9]+/[0-9]+\] ]]; then
      if [ "$tty" -eq 1 ]; then
        printf '\r\033[K%s' "${line:0:150}"
        open_line=1
      else
        printf '%s\n' "$line"
      fi
      continue
    fi
    if [ "$open_line" -eq 1 ]; then
      printf '\n'
      open_line=0
    fi
    printf '%s\n' "$line"
  done
  if [ "$open_line" -eq 1 ]; then
    printf '\n'
  fi
  return 0
}
