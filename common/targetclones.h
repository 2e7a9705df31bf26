// CLUSTER_TARGET_CLONES marks a hot loop to be compiled twice, for AVX2 and for the baseline
// instruction set, with the version chosen once at load time by the processor it runs on. The
// build never forms fused multiply-adds (-ffp-contract=off), so both versions perform the same
// IEEE operations in the same order and give the same bits. It expands to nothing where the
// compiler cannot dispatch that way (clang, other processors), under AddressSanitizer and
// ThreadSanitizer (whose runtime is not ready yet when the loader runs the version choosers), or
// where the build defines CLUSTER_NO_TARGET_CLONES (for loaders that cannot apply the relocations).
#ifndef CLUSTER_TARGETCLONES_H
#define CLUSTER_TARGETCLONES_H

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(CLUSTER_NO_TARGET_CLONES)
#define CLUSTER_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CLUSTER_TARGET_CLONES
#endif

#endif
