#!/usr/bin/env bash
# The MATLAB archive of make dist: one folder with the plug-ins of the build, the help file of
# every plug-in and a README.txt that says how to install them; the same plug-ins give the same
# archive.
# Usage: matlab-archive.sh SOURCE_DIR VERSION MATLAB64_DIR "PLUGINS"
set -euo pipefail
source=$1 version=$2 plugins64=$3 names=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=partrank-matlab-$version
make_archive() {
  cmake -DVERSION="$version" -DSOURCE="$source" -DOUTDIR="$1" -DMATLAB64_DIR="$plugins64" \
        -DPLUGINS="$names" -P "$source/cmake/matlab-archive.cmake" >/dev/null
}
make_archive "$work/a"
make_archive "$work/b"
archive=$work/a/$folder.zip
cmp "$archive" "$work/b/$folder.zip"

expected=("$folder/" "$folder/README.txt")
for name in ${names//;/ }; do expected+=("$folder/$name.m" "$folder/$name.mexa64"); done
listed=$(unzip -Z1 "$archive" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ $listed != "$wanted" ]]; then
  printf 'the archive holds\n%s\nnot\n%s\n' "$listed" "$wanted"
  exit 1
fi
readme=$(unzip -p "$archive" "$folder/README.txt")
for line in "unzip $folder.zip" "addpath('~/matlab/$folder')" "help avgpart"; do
  grep -qF "$line" <<<"$readme" || { echo "README.txt does not say: $line"; exit 1; }
done
for name in ${names//;/ }; do
  unzip -p "$archive" "$folder/$name.mexa64" | cmp - "$plugins64/$name.mexa64"
done
echo "the MATLAB archive holds the plug-ins of the build"
