#!/usr/bin/env bash
# The packages cpack made: their control fields and dependencies, which files each holds,
# the copyright and changelog of each, the documents compressed as Debian policy asks, and the
# README's links and its table of the installed programs.
# Usage: package_contents_test.sh BUILD_DIR PACKAGES_DIR SOURCE_DIR FRONTEND_BUILT(0|1)
set -euo pipefail
shopt -s nullglob
build=$1
packages=$2
source_dir=$3
frontend=$4
source "$(dirname "$0")/package_checks.sh"

mapfile -t names < <(package_names "$frontend")
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq ${#names[@]} ] || fail "cpack made ${#debs[@]} packages, not ${#names[@]}"

changelog=$source_dir/packaging/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)

# The packages that own the libraries a program links against directly.
library_packages() {
  local program=$1 needed path owner
  for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v lib="$needed" '$1 == lib { print $3 }')
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null) \
      || { fail "$(basename "$program"): no package owns $needed ($path)"; continue; }
    echo "${owner%%:*}"
  done | sort -u
}

# The licence text of a copyright file's License paragraph, unfolded.
copyright_license_text() {
  awk '/^License:/ { on = 1; next } on && /^ / { print } on && !/^ / { on = 0 }' "$1" | sed 's/^ //; s/^\.$//'
}
license_text=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")
holders=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")

declare -A owner_of
for name in "${names[@]}"; do
  deb=$(package_deb "$packages" "$name")
  root=$work/$name
  dpkg-deb -x "$deb" "$root"
  field() { dpkg-deb -f "$deb" "$1"; }
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends | sed 's/^/  /'

  [ "$(field Version)" = "$version" ] || fail "$name: Version $(field Version) is not the changelog's $version"
  [ "$(field Source)" = detag ] || fail "$name: Source is not detag"
  [ "$(field Section)" = utils ] || fail "$name: Section is not utils"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "$name: Architecture is not this machine's"
  [ "$(field Maintainer)" = "$maintainer" ] || fail "$name: Maintainer is not the changelog's $maintainer"
  [ "$(field Description | wc -l)" -gt 2 ] || fail "$name: the Description has no long part"

  # Dependencies: packages of this system, among them those of every library a program
  # links against; the converter package needs no Qt.
  depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  while read -r package; do
    [ -z "$package" ] || [ "$package" = detag ] || dpkg-query -W "$package" >/dev/null 2>&1 \
      || fail "$name: Depends names $package, which this system does not know"
  done <<<"$depends"
  for program in "$root"/usr/bin/*; do
    for package in $(library_packages "$program"); do
      grep -qx "$package" <<<"$depends" || fail "$name: Depends lacks $package, which $(basename "$program") links"
    done
  done

  # Files: owned by root, under /usr, and each in one package only.
  if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep -q .; then
    fail "$name: files not owned by root: $(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
  fi
  while read -r path; do
    case $path in
      ./usr/*) ;;
      *) fail "$name: $path is outside /usr"; continue ;;
    esac
    [ -z "${owner_of[$path]:-}" ] || fail "$path is in ${owner_of[$path]} and in $name"
    owner_of[$path]=$name
  done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')

  # Each program has its manual page in the same package, and each page's program is there.
  for program in "$root"/usr/bin/*; do
    [ -e "$root/usr/share/man/man1/$(basename "$program").1.gz" ] || fail "$name: $(basename "$program") has no manual page here"
  done
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    [ -x "$root/usr/bin/$(basename "$page" .1.gz)" ] || fail "$name: $(basename "$page") has no program here"
  done

  # The copyright, machine-readable, carries LICENSE; the changelog is the packaging's,
  # compressed as Debian compresses it.
  doc=$root/usr/share/doc/$name
  copyright=$doc/copyright
  if [ -f "$copyright" ]; then
    head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
      || fail "$name: the copyright file does not declare the machine-readable format"
    grep -qx 'Files: \*' "$copyright" || fail "$name: the copyright file has no 'Files: *' paragraph"
    grep -qx "Copyright: $holders" "$copyright" || fail "$name: the copyright file does not name $holders"
    ! grep -qE '^[[:space:]]+$' "$copyright" || fail "$name: the copyright file has a blank line made of spaces (an empty line in a field is ' .')"
    grep -qx 'License: Expat' "$copyright" || fail "$name: the copyright file does not name the Expat (MIT) licence"
    [ "$(copyright_license_text "$copyright")" = "$license_text" ] || fail "$name: the copyright file's licence text is not LICENSE's"
  else
    fail "$name: no usr/share/doc/$name/copyright"
  fi
  # Documents over 4 KB are compressed with gzip -9n: a gzip header with no name and no
  # time, and the mark of the most compression. Images in a compressed format stay as they are.
  while IFS= read -r -d '' file; do
    [ "$(stat -c %s "$file")" -gt 4096 ] || continue
    header=$(od -An -tx1 -N10 "$file" | tr -d ' \n')
    case $header in
      89504e47* | ffd8ff*) ;;  # PNG, JPEG
      1f8b08[0-9a-f][0-9a-f]0000000002*)
        (( (0x${header:6:2} & 0x08) == 0 )) || fail "$name: ${file#"$root"} is compressed with its name in the header, not gzip -9n" ;;
      1f8b*) fail "$name: ${file#"$root"} is compressed, but not with gzip -9n (a time in the header, or less compression)" ;;
      *) fail "$name: ${file#"$root"} is over 4 KB and not compressed" ;;
    esac
  done < <(find "$doc" -type f -print0)
  if [ -f "$doc/changelog.Debian.gz" ]; then
    cmp -s <(gzip -9nc "$changelog") "$doc/changelog.Debian.gz" \
      || fail "$name: changelog.Debian.gz is not packaging/changelog compressed with gzip -9n"
  else
    fail "$name: no usr/share/doc/$name/changelog.Debian.gz"
  fi
done

# What goes where.
owned_by() { [ "${owner_of[./usr/$1]:-}" = "$2" ] || fail "/usr/$1 is not in $2 (${owner_of[./usr/$1]:-in no package})"; }
for file in bin/detag bin/detagd bin/detag-po share/man/man1/detag.1.gz share/man/man1/detagd.1.gz share/man/man1/detag-po.1.gz \
            share/doc/detag/README.md.gz share/doc/detag/examples/guide.ipf share/doc/detag/examples/page.html; do
  owned_by "$file" detag
done
if [ "$frontend" = 1 ]; then
  for file in bin/detag2 share/man/man1/detag2.1.gz share/applications/detag2.desktop; do
    owned_by "$file" detag2
  done
  icons=("$work"/detag2/usr/share/icons/hicolor/*/apps/detag2.*)
  [ ${#icons[@]} -gt 0 ] || fail "detag2 holds no icon"
  [ ! -e "$work/detag/usr/share/applications" ] && [ ! -e "$work/detag/usr/share/icons" ] \
    || fail "detag holds the front end's desktop entry or icons"
  depends2=$(dpkg-deb -f "$(package_deb "$packages" detag2)" Depends)
  grep -qE "(^|, )detag \(= $version\)(,|$)" <<<"$depends2" || fail "detag2 does not depend on detag (= $version)"
  grep -qE '(^|, )qt6-qpa-plugins(,|$)' <<<"$depends2" || fail "detag2 does not depend on qt6-qpa-plugins"
fi
! dpkg-deb -f "$(package_deb "$packages" detag)" Depends | grep -qi 'qt' || fail "detag depends on Qt"
dpkg-deb -f "$(package_deb "$packages" detag)" Depends | grep -qE '(^|, )gettext(,|$| )' \
  || fail "detag does not depend on gettext, whose msgmerge detag-po update runs"

# Every installed file is in a package.
cmake --install "$build" --prefix "$work/install/usr" >/dev/null
while read -r path; do
  [ -n "${owner_of[$path]:-}" ] || fail "$path is installed but in no package"
done < <(cd "$work/install" && find . ! -type d | sort)

# The installed README links only what the package holds, and its install table (the rows
# of the section "## Install") lists every program the packages install.
readme=$work/detag/usr/share/doc/detag/README.md.gz
if [ -f "$readme" ]; then
  readme_text=$(zcat "$readme")
  while read -r target; do
    [ -e "$(dirname "$readme")/$target" ] || fail "README.md links $target, which the package does not hold"
  done < <(grep -oE '\]\([^)#]+\)' <<<"$readme_text" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:')
  # A link within the README names a heading, as a GitHub-style anchor: lower case, spaces
  # made hyphens, other punctuation dropped.
  anchors=$(sed -n 's/^#\{1,6\} //p' <<<"$readme_text" | tr 'A-Z ' 'a-z-' | tr -cd 'a-z0-9_\n-')
  while read -r anchor; do
    grep -qxF "$anchor" <<<"$anchors" || fail "README.md links #$anchor, which no heading makes"
  done < <(grep -oE '\]\(#[^)]+\)' <<<"$readme_text" | sed 's/^](#//; s/)$//')
  install_rows=$(awk '/^## / { on = ($0 == "## Install") } on && /^\|/' <<<"$readme_text")
  for path in "${!owner_of[@]}"; do
    case $path in
      ./usr/bin/*) grep -qF "\`${path#.}\`" <<<"$install_rows" || fail "the README's install table does not list ${path#.}" ;;
    esac
  done
else
  fail "detag holds no usr/share/doc/detag/README.md.gz"
fi

finish "${#names[@]} packages: fields, dependencies, files, copyright, changelog, documents and README in order"
