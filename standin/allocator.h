// The counting allocator of the tests: it replaces malloc, calloc, realloc and free for the whole
// process, passing every request on to the allocator that comes next (the C library's, or the
// sanitizer's), and while it is armed it counts the blocks taken and released and can fail one
// chosen allocation. It must be linked into the test executable itself: the executable comes
// first in symbol lookup, so a plug-in loaded later takes its blocks from here too.
#ifndef STANDIN_ALLOCATOR_H
#define STANDIN_ALLOCATOR_H

namespace standin::allocator {

struct Count {
  long live;     // blocks taken while armed and not yet released
  long taken;    // allocations asked for while armed, the failed one included
  bool failed;   // the chosen allocation was asked for and failed
};

// Starts counting from zero; the failat-th allocation from now fails (0: none fails).
void arm(long failat);
// Stops counting and tells what happened since arm().
Count disarm();

}  // namespace standin::allocator

#endif
