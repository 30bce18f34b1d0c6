#include "memory/SpareMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Model {

void SpareMemory::giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Model
