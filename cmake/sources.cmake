# The facts that every build shares, written once: the flags that make doubles exact, the sources
# of the library, the plug-ins with their sources and the host layer's sources. CMake uses them
# directly; the Octave package's Makefile and archive script are generated from them
# (octave-package/*.in), so that adding a plug-in or a host file is one edit here.
# Paths are relative to the source tree.

# Exact IEEE doubles: no contraction into fused multiply-adds (and never -ffast-math); on 32-bit
# x86, SSE2 arithmetic instead of the x87 unit keeps every double at 64 bits, so that the 32-bit
# builds give the same bits as the 64-bit ones.
set(EXACT_FLOAT_FLAGS -ffp-contract=off)
set(EXACT_FLOAT_FLAGS_I386 -msse2 -mfpmath=sse)

# The library: every concern one file of cluster/, and the team of threads and the bound on usable
# memory of common/.
file(GLOB LIBRARY_SOURCES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/cluster/*.cpp)
set(COMMON_SOURCES common/parallel.cpp common/usablememory.cpp)
list(APPEND LIBRARY_SOURCES ${COMMON_SOURCES})

# The plug-ins. <name>_SOURCES is its entry point and what it needs beside the host layer;
# <name>_LIBRARY says that it links its own static copy of the library (so that no two plug-ins
# share the random generator's state). frontrank needs no part of the library, only the team of
# threads and the bound on usable memory.
set(PLUGINS avgpart reppart frontrank)
set(avgpart_SOURCES avgpart/avgpart.cpp)
set(avgpart_LIBRARY ON)
set(reppart_SOURCES reppart/reppart.cpp)
set(reppart_LIBRARY ON)
set(frontrank_SOURCES frontrank/frontrank.cpp frontrank/fronts.cpp ${COMMON_SOURCES})
set(frontrank_LIBRARY OFF)

# The host layer that every entry point uses, and per host what the plug-in exports beside
# mexFunction (the version script, and the source of the version entry point).
set(HOST_SOURCES host/host.cpp)
set(OCTAVE_HOST_SOURCES host/mexversion.cpp)
set(OCTAVE_EXPORTS host/mex.map)
set(MATLAB32_HOST_SOURCES host/mexversion.cpp)
set(MATLAB32_EXPORTS host/mex.map)
set(MATLAB64_HOST_SOURCES host/apiversion.cpp)
set(MATLAB64_EXPORTS host/mexa64.map)
