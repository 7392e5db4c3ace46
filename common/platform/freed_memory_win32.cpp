// Windows side: the C runtime's heap gives its free pages back on request.
#include "common/platform/freed_memory.h"

#include <malloc.h>

namespace common {

void ReleaseFreedHeap() { _heapmin(); }

}  // namespace common
