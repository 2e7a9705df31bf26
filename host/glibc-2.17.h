// Included first in every file of the 64-bit MATLAB plug-ins: the releases of 64-bit MATLAB that
// read these plug-ins support C libraries from 2.17 on, so a plug-in may need no symbol version
// above GLIBC_2.17. Each call below gained a newer default version since; a reference bound to
// its first version (GLIBC_2.2.5, the first of x86_64) takes the symbol every C library has.
//
// exp and log (new default GLIBC_2.29): in the C libraries that have both, the first version is a
// wrapper that computes the result by the same code and only adds the old error reporting on
// overflow, underflow and domain errors, so the values are the same bits (but for the sign of the
// NaN of the log of a negative number, which no plug-in takes); tests/mexglx compares them.
__asm__(".symver exp,exp@GLIBC_2.2.5");
__asm__(".symver log,log@GLIBC_2.2.5");
// The threads (new defaults when libpthread moved into libc, GLIBC_2.32 and GLIBC_2.34): the
// first versions are the same functions.
__asm__(".symver pthread_create,pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.2.5");
__asm__(".symver pthread_sigmask,pthread_sigmask@GLIBC_2.2.5");
