// Returning freed memory: glibc's malloc_trim releases the free pages of every
// arena (the loading thread's too), not only the top of the main heap.
#include "framework/platform/FreeMemory.h"

#include <malloc.h>

namespace platform {

void ReturnFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace platform
