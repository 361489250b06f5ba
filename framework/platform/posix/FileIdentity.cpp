// Which file a descriptor reads, from fstat.
#include "framework/platform/FileOpener.h"

#include <sys/stat.h>

namespace platform {

// On failure the identity is left untouched.
bool IdentifyOpenFile(int descriptor, FileIdentity& identity)
{
    struct stat status { };
    if (descriptor < 0 || fstat(descriptor, &status) != 0)
        return false;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.length = status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    // Widened to 64 bits before multiplying, so a narrower time type cannot overflow: 2 seconds
    // and 5 nanoseconds give 2000000005.
    identity.changedNanoseconds = int64_t { status.st_mtim.tv_sec } * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

} // namespace platform
