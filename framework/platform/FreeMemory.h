// Hands the pages of freed memory back to the system: the allocator keeps what a
// load freed (decoding scratch, pictures let go) mapped for later use, counted in
// the program's resident memory until then. Worth a call after a load or after a
// screen let large pictures go; costs a walk over the free lists. Any thread.
#pragma once

namespace platform {

void ReturnFreeMemory();

} // namespace platform
