#!/usr/bin/env bash
# What a Windows host needs to find in our DLLs, read back from their export
# and import tables (objdump -p).
#
#   check_pe.sh OBJDUMP module FILE           heap.mexw64
#   check_pe.sh OBJDUMP hostlib FILE PREFIX   libmx.dll / libmex.dll
#
# Prints every fact that does not hold and exits 1 if there is one.
set -euo pipefail
export LC_ALL=C

objdump=$1 mode=$2 file=$3
bad=0
fail() { echo "FAIL: $file: $*"; bad=1; }

[ -f "$file" ] || { echo "FAIL: $file does not exist"; exit 1; }

dump=$("$objdump" -p "$file")
# Imports as "DLL FUNCTION", one a line (FUNCTION empty for an ordinal).
imports=$(awk '
  /^\tDLL Name: / { dll = $3; next }
  dll != "" && /^\t[0-9a-f]+\t/ { print dll, $3; next }
  /^$/ { dll = "" }' <<<"$dump")
# Exported names, one a line.
exports=$(awk '
  /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^\t\[ *[0-9]+\] / { print $3; next }
  on { on = 0 }' <<<"$dump" | sort)
dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$dump")

grep -q "file format pei-x86-64" <<<"$dump" || fail "is not a PE32+ x86-64 image"
grep -qx $'\tDLL' <<<"$dump" || fail "is not a DLL"

# Only the C runtime and the one system DLL the MinGW start-up code needs:
# no libgcc, libstdc++ or winpthread DLL (a user has none on the path).
check_dlls() {
  local dll
  while read -r dll; do
    [ -n "$dll" ] || continue
    case " $* " in
      *" $dll "*) ;;
      *) fail "imports from $dll" ;;
    esac
  done <<<"$dlls"
}

check_module() {
  [ "$(tr '\n' ' ' <<<"$exports")" = "mexFunction mexVersion " ] ||
    fail "exports [$(tr '\n' ' ' <<<"$exports")], want [mexFunction mexVersion ]"
  check_dlls libmx.dll libmex.dll KERNEL32.dll msvcrt.dll
  local lib
  for lib in libmx.dll libmex.dll; do
    grep -q "^$lib [a-z]" <<<"$imports" || fail "imports no function by name from $lib"
  done

  # Host functions by name, each from its own DLL and on the allowed list.
  local allowed dll name want
  allowed=" $(grep -v '^#' "$(dirname "$0")/../module_imports.txt" | tr -s ' \n' ' ')"
  while read -r dll name; do
    [ -n "$dll" ] || continue
    case $name in
      "") fail "imports an ordinal from $dll" ;;
      mex* | mx*)
        [[ "$allowed" == *" $name "* ]] || fail "imports $name, not an allowed host function"
        case $name in mex*) want=libmex.dll ;; *) want=libmx.dll ;; esac
        [ "$dll" = "$want" ] || fail "imports $name from $dll, want $want"
        ;;
      *)
        case $dll in
          libmx.dll | libmex.dll) fail "imports $name from $dll, not a host function" ;;
        esac
        ;;
    esac
  done <<<"$imports"
}

check_hostlib() {
  local prefix=$1 name
  grep -q "^Name .* $(basename "$file")\$" <<<"$dump" || fail "its export table does not name it $(basename "$file")"
  [ -n "$exports" ] || fail "exports nothing"
  while read -r name; do
    [ -n "$name" ] || continue
    case $name in
      "$prefix"*) ;;
      *) fail "exports $name, want $prefix* only" ;;
    esac
  done <<<"$exports"
  if [ "$prefix" = mex ]; then
    check_dlls libmx.dll KERNEL32.dll msvcrt.dll
  else
    check_dlls KERNEL32.dll msvcrt.dll
  fi
}

case $mode in
  module) check_module ;;
  hostlib) check_hostlib "$4" ;;
  *) echo "usage: $0 OBJDUMP module FILE | OBJDUMP hostlib FILE PREFIX"; exit 2 ;;
esac
[ $bad = 0 ] && echo "ok: $file"
exit $bad
