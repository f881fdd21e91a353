#!/usr/bin/env bash
# Checks the hardening of the built programs (cmake/hardening.cmake) on the
# binaries themselves:
#   tools/check_hardening.sh [PROGRAM...]
# by default the release builds of x86-64, arm64 and Windows
# (build-release/musters, build-arm64-release/musters,
# build-windows-release/musters.exe). A Linux program must pass
# hardening-check (devscripts): PIE, stack protector, fortified calls, RELRO
# and immediate binding. Its control-flow protection is checked in the code:
# hardening-check looks for the program's x86 feature note, which the linker
# sets only when every object has it, and Debian's C start files (crt1.o) do
# not, so no program linked against them has it. A Windows program must be a
# relocatable image at a high-entropy random address with non-executable
# data, and its own code must call the stack protector's check; its
# fortified calls are counted. Ends with status 1 when a program lacks one.
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- build-release/musters build-arm64-release/musters build-windows-release/musters.exe
failed=0
fail() {
  echo "check_hardening: $1"
  failed=1
}

# Whether one of the first instructions of `main`, disassembled by the
# objdump for its processor, matches the pattern.
main_opens_with() {
  local objdump=$1 program=$2 pattern=$3 opening
  opening=$("$objdump" -d --no-show-raw-insn "$program" |
    awk '/^[0-9a-f]+ <main>:$/ { found = 1; next } found && NF && n++ < 3')
  grep -Eq "$pattern" <<< "$opening"
}

check_elf() {
  local program=$1 machine
  command -v hardening-check > /dev/null || { fail "hardening-check not found (Debian: devscripts)"; return; }
  hardening-check --nocfprotection "$program" || fail "$program: hardening-check finds a protection missing"
  machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  case "$machine" in
    *X86-64*)
      if main_opens_with objdump "$program" endbr64; then
        echo " control-flow protection: endbr64 at the entry of main"
      else
        fail "$program: main does not begin with endbr64 (-fcf-protection)"
      fi ;;
    *AArch64*)
      command -v aarch64-linux-gnu-objdump > /dev/null || { fail "aarch64-linux-gnu-objdump not found (Debian: binutils-aarch64-linux-gnu)"; return; }
      if main_opens_with aarch64-linux-gnu-objdump "$program" 'paciasp|bti'; then
        echo " control-flow protection: branch target or signed return (bti, paciasp) at the entry of main"
      else
        fail "$program: main does not begin with bti or paciasp (-mbranch-protection=standard)"
      fi ;;
    *) echo " control-flow protection: none for $machine" ;;
  esac
}

check_windows() {
  local program=$1 objdump=x86_64-w64-mingw32-objdump header flag
  command -v $objdump > /dev/null || { fail "$objdump not found (Debian: binutils-mingw-w64-x86-64)"; return; }
  header=$($objdump -p "$program") || { fail "$objdump cannot read $program"; return; }
  echo "$program:"
  echo "$header" | grep -E '^DllCharacteristics' -A4 | grep -E '^[[:space:]]+[A-Z_]+$|^DllCharacteristics'
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    echo "$header" | grep -Eq "^[[:space:]]+$flag\$" || fail "$program: $flag is not set"
  done
  $objdump -h "$program" | grep -q ' \.reloc ' || fail "$program: no .reloc section, so it cannot be moved"
  local code
  code=$($objdump -d --no-show-raw-insn "$program")
  if grep -q 'call.*<__stack_chk_fail>' <<< "$code"; then
    echo " stack protector: its check is called by the program's code"
  else
    fail "$program: no call of __stack_chk_fail"
  fi
  # A copy whose sizes the compiler proves needs no check at run time, so
  # a program may have none left.
  echo " fortified calls left for run time: $(grep -Ec 'call.*<__[a-z]+_chk>' <<< "$code")"
}

for program in "$@"; do
  [ -f "$program" ] || { fail "$program is not built"; continue; }
  case "$program" in
    *.exe) check_windows "$program" ;;
    *) check_elf "$program" ;;
  esac
done
exit $failed
