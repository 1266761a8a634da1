# Shared by run.sh and test.sh: installs what is missing on Debian 12 and builds.
# Sourced, not run.

# Debian packages the build and the tests need.
detag_packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  nlohmann-json3-dev  # the HTML tokenizer's conformance tests read the html5lib tests (JSON)
  python3-html5lib  # bench/html_text_vs_html5lib.py and bench/po_words.sh: a real parser judges the HTML tokenizer's text and what detag-po offers
  omegat  # detag-po tests: OmegaT's console mode translates the templates as a translator's tool does
  gettext  # detag-po update runs msgmerge; its tests: msgfmt, msgen, msgcat, msgfilter and msgmerge judge its PO files
  libhwy-dev  # the converter's vector kernels (headers only at run time: see engine/scan/vector_level.cpp)
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  dpkg-dev groff-base man-db desktop-file-utils lintian  # packaging: cpack's dpkg-shlibdeps, manual page, desktop entry and package checks
  devscripts  # the package tests: hardening-check
  shared-mime-info  # detag2's test of the IPF type that its desktop entry opens
  clang libclang-rt-14-dev  # the sanitizer build and the fuzz targets
  fusefat dosfstools  # the fault tests' FAT file system, whose names ignore case
)

# How long to wait for another package manager (on a fresh machine, unattended upgrades often
# runs for its first minutes) before giving up, in seconds.
detag_package_lock_wait=900
detag_package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock)

# Prints "PID LOCK" for a process that holds one of the package manager's locks, and fails
# when none is held. apt and dpkg lock with fcntl, which flock(1) does not see: the locks are
# read from /proc/locks, by the inode of each lock file.
detag_package_lock_holder() {
  local lock inode
  for lock in "${detag_package_locks[@]}"; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    awk -v inode="$inode" -v lock="$lock" '
      $2 != "->" { split($6, id, ":"); if (id[3] == inode) { print $5, lock; found = 1; exit } }
      END { exit !found }' /proc/locks && return 0
  done
  return 1
}

# Waits, saying so, while another package manager holds its locks.
detag_wait_for_package_manager() {
  local holder start=$SECONDS next_note=60 said=''
  while holder=$(detag_package_lock_holder); do
    local waited=$((SECONDS - start)) pid=${holder%% *}
    if [ -z "$said" ]; then
      echo "Waiting for another package manager to finish: process $pid" \
        "($(ps -o args= -p "$pid" 2>/dev/null || echo gone)) holds ${holder#* }" \
        "(up to $detag_package_lock_wait seconds)"
      said=yes
    elif [ $waited -ge $detag_package_lock_wait ]; then
      echo "Gave up after $waited seconds: another package manager still holds ${holder#* }" >&2
      return 1
    elif [ $waited -ge $next_note ]; then
      echo "Still waiting for the package manager: $waited seconds"
      next_note=$((next_note + 60))
    fi
    sleep 2
  done
  [ -z "$said" ] || echo "The package manager is free after $((SECONDS - start)) seconds"
}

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
  # apt-get waits for dpkg's lock itself too (DPkg::Lock::Timeout), should another package
  # manager take it between detag_wait_for_package_manager and apt-get; it would not wait for
  # the lists lock of the update.
  local apt_get=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$detag_package_lock_wait")
  detag_wait_for_package_manager || return 1
  "${apt_get[@]}" update -qq
  detag_wait_for_package_manager || return 1
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# detag_build DIR [cmake options...]
detag_build() {
  local dir=$1
  shift
  cmake -S "$detag_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
