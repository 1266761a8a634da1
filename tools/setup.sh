# Shared by run.sh and test.sh: installs what is missing on Debian 12 and builds.
# Sourced, not run.

# Debian packages the build and the tests need.
detag_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  gettext  # detag-po update runs msgmerge; its tests: msgfmt, msgen, msgcat, msgfilter and msgmerge judge its PO files
  libhwy-dev  # the converter's vector kernels (headers only at run time: see engine/scan/vector_level.cpp)
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  dpkg-dev groff-base man-db desktop-file-utils lintian  # packaging: cpack's dpkg-shlibdeps, manual page, desktop entry and package checks
  devscripts  # the package tests: hardening-check
  shared-mime-info  # detag2's test of the IPF type that its desktop entry opens
  clang libclang-rt-14-dev  # the sanitizer build and the fuzz targets
  fusefat dosfstools  # the fault tests' FAT file system, whose names ignore case
)

detag_install_missing() {
  local missing=() pkg
  for pkg in "${detag_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# detag_build DIR [cmake options...]
detag_build() {
  local dir=$1
  shift
  cmake -S "$detag_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
