#pragma once
#include <cstddef>

#include "od/OdExport.h"

// The SDK heap. odrxAlloc throws std::bad_alloc when memory is exhausted, never returns null
// for a non-zero size. odrxFree(nullptr) is a no-op.
ODSDK_API void* odrxAlloc(size_t size);
ODSDK_API void* odrxRealloc(void* p, size_t newSize);
ODSDK_API void odrxFree(void* p);
