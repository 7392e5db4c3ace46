// POSIX side: glibc keeps freed memory for reuse unless asked; other C
// libraries have no such call and nothing is done.
#include "common/platform/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

void ReleaseFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace common
