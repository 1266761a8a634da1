#!/usr/bin/env bash
# Every program the packages install is hardened as Debian builds its own: the build gave
# each of its objects the hardening flags and linked it with read-only relocations bound at
# start, and hardening-check finds a position independent executable, the stack protector,
# RELRO and immediate binding in the packaged program.
# Fortified calls are asked of lintian (package_lintian_test.sh): its finding that a program
# calls only unfortified functions is a heuristic that a program may rightly trip, and is
# overridden there with the reason.
# Usage: package_hardening_test.sh BUILD_DIR PACKAGES_DIR SOURCE_DIR FORTIFIED(0|1) FRONTEND_BUILT(0|1)
set -euo pipefail
shopt -s nullglob
build=$1
packages=$2
source_dir=$3
fortified=$4
frontend=$5
source "$(dirname "$0")/package_checks.sh"
command -v hardening-check >/dev/null || { echo "FAIL: hardening-check (devscripts) is not installed" >&2; exit 1; }

# The flags each compilation of a program's own sources must carry, for this machine.
compile_flags=(-fstack-protector-strong -fstack-clash-protection)
case $(dpkg --print-architecture) in
  amd64 | i386) compile_flags+=(-fcf-protection) ;;
  arm64) compile_flags+=(-mbranch-protection=standard) ;;
esac
[ "$fortified" = 1 ] && compile_flags+=(-D_FORTIFY_SOURCE=2)
link_flags=("-z relro" "-z now")

# missing_flags LINE FLAG...: the flags that the command LINE lacks.
missing_flags() {
  local line=" $1 " flag
  shift
  for flag in "$@"; do
    [[ $line == *" $flag "* ]] || printf ' %s' "$flag"
  done
}

# linker_arguments LINE: what the link command LINE passes on to the linker, one word after
# another, however the compiler driver was told (-Wl,-z,now or -Xlinker -z -Xlinker now).
linker_arguments() {
  local word next=0
  for word in $1; do
    if [ "$next" = 1 ]; then
      printf '%s ' "$word"
      next=0
    elif [ "$word" = -Xlinker ]; then
      next=1
    elif [[ $word == -Wl,* ]]; then
      printf '%s ' "${word#-Wl,}"
    fi
  done | tr ',' ' '
}

programs=0
for name in $(package_names "$frontend"); do
  root=$work/$name
  dpkg-deb -x "$(package_deb "$packages" "$name")" "$root"
  for path in "$root"/usr/bin/*; do
    program=$(basename "$path")
    programs=$((programs + 1))
    # Control-flow protection is asked of the compilations below: Debian 12's C library
    # start files lack the processor's control-flow mark, so no program here carries it.
    if ! report=$(hardening-check --nofortify --nocfprotection "$path" 2>&1); then
      fail "$name: $program is not fully hardened:"$'\n'"$report"
    fi

    # The commands that built it, as ninja knows them.
    if [ ! -f "$build/build.ninja" ]; then
      echo "NOTE: $build is not a Ninja tree: the flags of $program's commands are not checked"
      continue
    elif ! commands=$(ninja -C "$build" -t commands "$program" 2>&1); then
      fail "$program: ninja knows no target of that name: $commands"
      continue
    fi
    compiles=0
    while IFS= read -r line; do
      [[ $line == *" -c $source_dir/"* || $line == *" -c $build/"* ]] || continue
      compiles=$((compiles + 1))
      lacks=$(missing_flags "$line" "${compile_flags[@]}")
      [ -z "$lacks" ] || fail "$program: compiled without$lacks: ${line##* -c }"
    done <<<"$commands"
    [ "$compiles" -gt 0 ] || fail "$program: no compilation of its sources found among ninja's commands"
    link=$(grep -E " -o ([^ ]*/)?$program( |\$)" <<<"$commands" | tail -n 1)
    if [ -z "$link" ]; then
      fail "$program: its link command is not among ninja's commands"
    else
      lacks=$(missing_flags "$(linker_arguments "$link")" "${link_flags[@]}")
      [ -z "$lacks" ] || fail "$program: linked without$lacks"
    fi
  done
done
[ "$programs" -gt 0 ] || fail "the packages install no program"

finish "$programs programs hardened: the flags in every compilation and link; hardening-check agrees"
