// Included first in every file of the 32-bit MATLAB plug-ins: 32-bit MATLAB ran on systems with
// C libraries from 2.3 to about 2.15, so a plug-in may need no symbol version above GLIBC_2.3.4.
//
// exp and log gained new default versions (GLIBC_2.29) with a faster implementation; a reference
// bound to their first version (GLIBC_2.0) takes the symbol every C library has. In the C
// libraries that have both, the first version is a wrapper that computes the result by the same
// code and only adds the old error reporting on overflow, underflow and domain errors, so the
// values are the same bits (but for the sign of the NaN of the log of a negative number, which no
// plug-in takes); tests/mexglx compares the results with the 64-bit build, bit for bit.
__asm__(".symver exp,exp@GLIBC_2.0");
__asm__(".symver log,log@GLIBC_2.0");

// Those C libraries predate indirect functions (IFUNC), whose relocations they cannot apply: no
// loop is compiled in versions chosen at load time (common/targetclones.h), so every loop is the
// baseline one, which gives the same bits.
#define CLUSTER_NO_TARGET_CLONES
