# The two commands of the README, and the benchmarks:
#   make demo    builds everything and runs the demo
#   make check   builds and runs every test (normal build, then AddressSanitizer + UBSan build)
#   make bench   runs the benchmarks next to their peers
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_PACKAGES := cmake make g++ binutils
PLUGIN_PACKAGES := octave liboctave-dev
DEMO_PACKAGES := $(BUILD_PACKAGES) $(PLUGIN_PACKAGES) gnuplot-nox fonts-freefont-otf
TEST_PACKAGES := $(BUILD_PACKAGES) googletest libgtest-dev $(PLUGIN_PACKAGES) valgrind
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev python3 python3-numpy python3-scipy

.PHONY: demo check bench build build-asan clean

demo:
	tools/require $(DEMO_PACKAGES)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCLUSTER_TESTS=ON
	cmake --build build -j $(JOBS)
	build/distances_demo
	cd build && OCTAVE_HISTFILE=/dev/null octave-cli --norc --quiet --no-window-system \
		--eval "addpath('$(CURDIR)/build/octave'); source('$(CURDIR)/examples/demo.m')"

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCLUSTER_TESTS=ON
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLUSTER_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

check:
	tools/require $(TEST_PACKAGES)
	$(MAKE) build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

bench:
	tools/require $(BENCH_PACKAGES)
	$(MAKE) build
	bench/run

clean:
	rm -rf build build-asan
