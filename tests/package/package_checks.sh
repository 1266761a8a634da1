# Shared by the package tests (sourced): a temporary folder, failure counting, and the
# packages that make_packages.sh leaves in a folder.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# finish MESSAGE: exit 1 after any failure, else print MESSAGE.
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$*"
}

# package_deb DIR NAME: the path of the one .deb of package NAME in DIR.
package_deb() {
  local dir=$1 name=$2 deb found=()
  for deb in "$dir"/*.deb; do
    [ -f "$deb" ] && [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] && found+=("$deb")
  done
  if [ ${#found[@]} -ne 1 ]; then
    echo "FAIL: ${#found[@]} packages named $name in $dir" >&2
    exit 1
  fi
  echo "${found[0]}"
}

# package_names FRONTEND_BUILT(0|1): the packages that cpack makes.
package_names() {
  echo detag
  [ "$1" = 1 ] && echo detag2
  return 0
}
