#!/usr/bin/env bash
# What a host needs to find in our binaries, read back with readelf.
#
#   check_elf.sh module FILE mexglx|mexa64   the module file
#   check_elf.sh hostlib FILE SONAME PREFIX  libmx.so / libmex.so
#
# Prints every fact that does not hold and exits 1 if there is one.
set -euo pipefail
export LC_ALL=C

mode=$1 file=$2
bad=0
fail() { echo "FAIL: $file: $*"; bad=1; }

[ -f "$file" ] || { echo "FAIL: $file does not exist"; exit 1; }

header=$(readelf -h "$file")
needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# Dynamic symbols as "BIND NDX NAME [VERSION-INDEX]", one a line.
syms=$(readelf --dyn-syms -W "$file" |
       awk '$1 ~ /^[0-9]+:$/ { print $5, $7, $8, $9 }')
# Version-need index -> file that provides it, from .gnu.version_r.
vfile=$(readelf -V "$file" | awk '
  /File:/    { for (i = 1; i <= NF; i++) if ($i == "File:") f = $(i + 1) }
  /Name:.*Version:/ { for (i = 1; i <= NF; i++) if ($i == "Version:") print $(i + 1), f }')

header_is() { grep -q "$1:[[:space:]]*$2\$" <<<"$header" || fail "$1 is not $2"; }

check_module() {
  local tree=$1 class machine loader
  case $tree in
    mexglx) class=ELF32 machine="Intel 80386" loader=ld-linux.so.2 ;;
    mexa64) class=ELF64 machine="Advanced Micro Devices X86-64" loader=ld-linux-x86-64.so.2 ;;
    *) echo "unknown tree $tree"; exit 2 ;;
  esac
  header_is Class "$class"
  header_is Machine "$machine"
  header_is Type "DYN (Shared object file)"

  local lib
  for lib in libmx.so libmex.so; do
    grep -qx "$lib" <<<"$needed" || fail "does not need $lib"
  done
  while read -r lib; do
    case $lib in
      "") ;;
      libmx.so | libmex.so | libc.so.6 | libm.so.6 | "$loader") ;;
      *) fail "needs $lib" ;;
    esac
  done <<<"$needed"

  # Exactly mexFunction and mexVersion are defined and exported, at MEX.
  # (The ABS entry named after a version definition is not a symbol.)
  local exports
  exports=$(awk '$1 != "LOCAL" && $2 != "UND" && !($2 == "ABS" && $3 !~ /@/) { print $3 }' \
            <<<"$syms" | sort | tr '\n' ' ')
  [ "$exports" = "mexFunction@@MEX mexVersion@@MEX " ] ||
    fail "exports [$exports], want [mexFunction@@MEX mexVersion@@MEX]"

  # Imports: host functions only from the allowed list, each at v7.0 from
  # its own library; everything else from the C library.
  local allowed
  allowed=" $(grep -v '^#' "$(dirname "$0")/../module_imports.txt" | tr -s ' \n' ' ')"
  local bind ndx name idx base ver from want
  while read -r bind ndx name idx; do
    [ "$ndx" = UND ] && [ -n "$name" ] || continue
    base=${name%%@*}
    ver=${name#*@}
    [ "$ver" = "$name" ] && ver=""
    idx=${idx//[()]/}
    case $base in
      mx* | mex*)
        [[ "$allowed" == *" $base "* ]] || fail "imports $base, not an allowed host function"
        [ "$ver" = v7.0 ] || fail "imports $name, not at v7.0"
        from=$(awk -v i="$idx" '$1 == i { print $2 }' <<<"$vfile")
        case $base in mex*) want=libmex.so ;; *) want=libmx.so ;; esac
        [ "$from" = "$want" ] || fail "imports $name from [$from], want $want"
        ;;
      *)
        case $ver in
          GLIBC_*) ;;
          *) [ "$bind" = WEAK ] || fail "imports $name, not from the C library" ;;
        esac
        ;;
    esac
  done <<<"$syms"
  if grep -Eq '@(GLIBCXX|CXXABI|GCC)_' <<<"$syms"; then
    fail "imports from the C++ runtime or libgcc"
  fi
}

check_hostlib() {
  local soname=$1 prefix=$2
  readelf -d "$file" | grep -q "(SONAME).*\[$soname\]" || fail "SONAME is not $soname"
  local bind ndx name idx
  while read -r bind ndx name idx; do
    [ "$bind" != LOCAL ] && [ "$ndx" != UND ] || continue
    [ "$ndx" = ABS ] && [ "$name" = v7.0 ] && continue
    case $name in
      "$prefix"*@@v7.0) ;;
      *) fail "exports $name, want $prefix*@@v7.0 only" ;;
    esac
  done <<<"$syms"
}

case $mode in
  module) check_module "$3" ;;
  hostlib) check_hostlib "$3" "$4" ;;
  *) echo "usage: $0 module FILE TREE | hostlib FILE SONAME PREFIX"; exit 2 ;;
esac
[ $bad = 0 ] && echo "ok: $file"
exit $bad
