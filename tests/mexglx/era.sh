#!/usr/bin/env bash
# Checks that MATLAB plug-in files load on the oldest C library of their MATLAB's era:
#   era.sh LIMIT FILE...
# Every symbol version that a file requires is a GLIBC_ version no newer than LIMIT (nothing of
# GLIBC_PRIVATE, and no version of the C++ runtime or of libgcc_s, which the host may not have or
# may have older); where LIMIT predates indirect functions (IFUNC, GLIBC_2.10), the file carries
# no relocation that only a newer C library can apply. Read from the files with objdump and
# readelf, so that no later change can bring a newer requirement back unnoticed.
set -euo pipefail
limit=$1
shift
status=0
newer() { [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1) == "$1" ]]; }

for file in "$@"; do
  name=$(basename "$file")
  before=$status
  # The version references: "  0x0d696914 0x00 04 GLIBC_2.0" under the library that defines them.
  versions=$(objdump -p "$file" | awk '/^Version References:/ {on = 1; next}
                                        on && NF == 0 {on = 0}
                                        on && NF == 4 {print $4}' | sort -u)
  if [[ -z $versions ]]; then
    echo "FAIL $name: no version references read"
    status=1
  fi
  for version in $versions; do
    if [[ ! $version =~ ^GLIBC_[0-9.]+$ ]]; then
      echo "FAIL $name requires $version"
      status=1
    elif newer "${version#GLIBC_}" "$limit"; then
      symbols=$(objdump -T "$file" | awk -v v="($version)" '$0 ~ v {print $NF}' | tr '\n' ' ')
      echo "FAIL $name requires $version (above GLIBC_$limit): $symbols"
      status=1
    fi
  done
  if newer 2.10 "$limit" && readelf -W -r "$file" | grep -q IRELATIVE; then
    echo "FAIL $name has indirect-function relocations, which GLIBC_$limit cannot apply"
    status=1
  fi
  [[ $status -ne $before ]] || echo "ok $name: $(echo $versions | tr '\n' ' ')"
done
exit $status
