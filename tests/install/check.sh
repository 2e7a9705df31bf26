#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the C example against it twice, with CMake's
# find_package and with pkg-config; each program must run and print the same as the one built in
# the tree. Usage: check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
example=$source/examples/distances_demo.c
expected=$("$build/distances_demo")

cmake -S "$source/tests/install" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE="$example" >/dev/null
cmake --build "$work/consumer" >/dev/null
[[ "$("$work/consumer/demo_shared")" == "$expected" ]]
[[ "$("$work/consumer/demo_static")" == "$expected" ]]
readelf -d "$work/consumer/demo_shared" | grep -q 'NEEDED.*libcluster.so.1'

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig:$(find "$prefix" -name pkgconfig -type d | tr '\n' ':')
cc -std=c99 -Wall -Wextra -Werror "$example" $(pkg-config --cflags --libs cluster) -Wl,-rpath,"$(pkg-config --variable=libdir cluster)" -o "$work/pc_demo"
[[ "$("$work/pc_demo")" == "$expected" ]]
cc -std=c99 "$example" $(pkg-config --cflags cluster) "$(pkg-config --variable=libdir cluster)/libcluster.a" -lm -o "$work/pc_static"
[[ "$("$work/pc_static")" == "$expected" ]]
echo "installed library works with find_package and pkg-config"
