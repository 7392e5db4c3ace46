// Handing memory the program has freed back to the system.
#pragma once

namespace common {

// Gives the ordinary heap's free memory back to the system. After a large
// structure made of many small pieces is freed (a table of a million rows),
// its memory otherwise stays with the process, spread between the pieces
// still in use, and counts against it through whatever runs next. Costs a
// walk over the heap: for after freeing much, not for every run.
void ReleaseFreedHeap();

}  // namespace common
