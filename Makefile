# The two commands of the README, and the benchmarks:
#   make demo    builds everything and runs the demo
#   make check   builds and runs every test (normal build, AddressSanitizer + UBSan build,
#                ThreadSanitizer build of the threaded tests, 32-bit build of the MATLAB plug-ins,
#                a short run of every fuzz target, the Python module)
#   make fuzz    runs every fuzz target for longer (FUZZ_SECONDS each, two at a time)
#   make bench   runs the benchmarks next to their peers
#   make dist    writes the Octave package archive build/partrank-VERSION.tar.gz and the MATLAB
#                archive build/partrank-matlab-VERSION.zip (with the 32-bit plug-ins where g++
#                can target i386)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_PACKAGES := cmake make g++ binutils
PLUGIN_PACKAGES := octave liboctave-dev
DEMO_PACKAGES := $(BUILD_PACKAGES) $(PLUGIN_PACKAGES) gnuplot-nox fonts-freefont-otf ghostscript
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The Python module partrank: built by Debian's pybind11 and setuptools for Debian's Python and NumPy.
PYTHON_PACKAGES := python3-dev python3-venv python3-numpy python3-scipy python3-pytest pybind11-dev python3-pybind11 python3-setuptools python3-sklearn
TEST_PACKAGES := $(BUILD_PACKAGES) googletest libgtest-dev pkg-config $(PLUGIN_PACKAGES) valgrind g++-multilib zip unzip $(FUZZ_PACKAGES) $(PYTHON_PACKAGES)
# The 32-bit MATLAB plug-ins (build-m32/matlab/*.mexglx) are built whenever g++ can target i386.
M32 := $(shell echo 'int main() {}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null && echo yes)
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev libopenblas0-pthread python3 python3-numpy python3-scipy python3-fastcluster python3-threadpoolctl python3-sklearn $(PYTHON_PACKAGES)

# Seconds of every fuzz target: short in make check, long in make fuzz.
CHECK_FUZZ_SECONDS := 20
FUZZ_SECONDS ?= 600

.PHONY: demo check fuzz bench dist build build-asan build-tsan build-m32 build-fuzz clean

demo:
	tools/require $(DEMO_PACKAGES)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCLUSTER_TESTS=ON
	cmake --build build -j $(JOBS)
	$(if $(M32),$(MAKE) build-m32)
	build/distances_demo
	cd build && OCTAVE_HISTFILE=/dev/null octave-cli --norc --quiet --no-window-system \
		--eval "addpath('$(CURDIR)/build/octave'); source('$(CURDIR)/examples/demo.m')"

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCLUSTER_TESTS=ON
	cmake --build build -j $(JOBS)
	$(if $(M32),$(MAKE) build-m32)

build-m32:
	cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build build-m32 -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLUSTER_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

# ThreadSanitizer over the tests of the threaded loops and of the team of threads only.
build-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLUSTER_SANITIZE_THREAD=ON
	cmake --build build-tsan -j $(JOBS) --target thread_tests

build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCLUSTER_FUZZ=ON -DCLUSTER_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

check:
	tools/require $(TEST_PACKAGES)
	$(MAKE) build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)
	$(MAKE) build-tsan
	TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/thread_tests
	$(MAKE) build-m32
	cd build-m32 && ctest --output-on-failure -j $(JOBS)
	# The plug-ins give the same bits in every build: 64-bit, sanitized and 32-bit.
	cmp build/matlab/results.txt build-asan/matlab/results.txt
	cmp build/matlab/results.txt build-m32/matlab/results.txt
	$(MAKE) build-fuzz
	fuzz/run build-fuzz $(CHECK_FUZZ_SECONDS)
	JOBS=$(JOBS) python/check build

fuzz:
	tools/require $(BUILD_PACKAGES) $(FUZZ_PACKAGES)
	$(MAKE) build-fuzz
	fuzz/run build-fuzz $(FUZZ_SECONDS)

bench:
	tools/require $(BENCH_PACKAGES)
	$(MAKE) build
	bench/run

dist:
	tools/require $(BUILD_PACKAGES) zip
	$(if $(M32),cmake -S . -B build-m32 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake \
		-DCMAKE_BUILD_TYPE=Release)
	$(if $(M32),cmake --build build-m32 -j $(JOBS) --target matlab32_plugins)
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCLUSTER_TESTS=ON \
		-DMATLAB32_DIR=$(if $(M32),$(CURDIR)/build-m32/matlab)
	cmake --build build -j $(JOBS) --target dist

clean:
	rm -rf build build-asan build-tsan build-m32 build-fuzz build-python python/build
