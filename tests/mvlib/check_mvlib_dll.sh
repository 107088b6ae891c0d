#!/usr/bin/env bash
# check_mvlib_dll.sh OBJDUMP DLL: checks the binary form of MVLib.dll that programs rely on:
# a PE32 i386 DLL whose export table names it "MVLib.dll" and holds exactly one export,
# mv_gethash, undecorated, ordinal 1; the function returns with a plain ret (C3), leaving the
# arguments to the caller, never ret N (C2); and it imports nothing but system DLLs.
# Prints one "FAULT <kind>: ..." line per fault found and exits 1 when there is any.
#
# check_mvlib_dll.sh --expect-faults "KIND..." OBJDUMP DLL: the other way round, for a DLL
# built wrong on purpose: exits 0 only when each KIND listed is among the faults found.
set -uo pipefail

expected=""
if [ "${1:-}" = "--expect-faults" ]; then
  expected=$2
  shift 2
fi
objdump=$1
dll=$2

faults=()
fault() { faults+=("$1"); echo "FAULT $1: $2"; }

headers=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 2; }

grep -q 'file format pei-i386' <<<"$headers" || fault format "not a PE32 i386 image"

dll_name=$(sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+ \(.*\)$/\1/p' <<<"$headers" | head -n 1)
[ "$dll_name" = "MVLib.dll" ] || fault name "the export table names the DLL \"$dll_name\""

base=$(sed -n 's/^Ordinal Base[[:space:]]\+\([0-9]\+\)$/\1/p' <<<"$headers")
# Export names with their ordinals, from the "[Ordinal/Name Pointer] Table": binutils prints
# the unbiased ordinal, so the real one is that plus the ordinal base.
mapfile -t exports < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]\+\)\][[:space:]]\+\(+base\[[[:space:]]*[0-9]\+\][[:space:]]\+[0-9a-fA-F]\+[[:space:]]\+\)\?\([^[:space:]]\+\)$/\1 \3/p')
addresses=$(sed -n 's/^[[:space:]]*Export Address Table[[:space:]]\+\([0-9a-fA-F]\+\)$/\1/p' <<<"$headers" | head -n 1)

[ "${#exports[@]}" -eq 1 ] && [ "$((16#${addresses:-0}))" -eq 1 ] ||
  fault exports "${#exports[@]} named exports and ${addresses:-no} address table entries, not exactly one"

hash_ordinal=""
for line in "${exports[@]}"; do
  read -r unbiased export_name <<<"$line"
  case "$export_name" in
    mv_gethash) hash_ordinal=$((unbiased + ${base:-0})) ;;
    *mv_gethash*) fault decorated "the hash is exported as \"$export_name\"" ;;
  esac
done
[ -n "$hash_ordinal" ] || fault missing "no export named mv_gethash"
[ -z "$hash_ordinal" ] || [ "$hash_ordinal" -eq 1 ] || fault ordinal "mv_gethash has ordinal $hash_ordinal"

# The function's code, found by its symbol: every return must be a plain ret.
symbol=$("$objdump" -t "$dll" | awk '$NF ~ /^_mv_gethash(@[0-9]+)?$/ { print $NF; exit }')
if [ -z "$symbol" ]; then
  fault ret "no symbol for the function's code"
else
  code=$("$objdump" -d "--disassemble=$symbol" "$dll")
  plain=$(grep -cE '^[[:space:]]*[0-9a-f]+:[[:space:]]+c3[[:space:]]+ret' <<<"$code")
  popping=$(grep -cE '^[[:space:]]*[0-9a-f]+:[[:space:]]+c2 [0-9a-f]{2} [0-9a-f]{2}[[:space:]]+ret' <<<"$code")
  [ "$popping" -eq 0 ] || fault ret "$popping returns of the form ret N (C2): the callee removes its arguments"
  [ "$plain" -gt 0 ] || fault ret "no plain ret (C3) in $symbol"
fi

system_dll='^(kernel32|ntdll|user32|msvcrt|advapi32|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r imported; do
  [ -z "$imported" ] && continue
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$imported")
  [[ "$lower" =~ $system_dll ]] || fault imports "imports $imported, which is not a system DLL"
done < <(sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' <<<"$headers")

if [ -n "$expected" ]; then
  missing=0
  for kind in $expected; do
    if [[ " ${faults[*]} " != *" $kind "* ]]; then
      echo "expected fault not found: $kind"
      missing=1
    fi
  done
  exit "$missing"
fi
[ "${#faults[@]}" -eq 0 ] || exit 1
echo "MVLib.dll: $dll_name, one export mv_gethash at ordinal 1, plain ret, system imports only"
