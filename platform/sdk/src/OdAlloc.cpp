/*
 * Wraps malloc, realloc and free so that a zero size asks for one byte and a failure throws
 * std::bad_alloc.
 */
#include "od/OdAlloc.h"

#include <cstdlib>
#include <new>

void* odrxAlloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* odrxRealloc(void* p, size_t newSize) {
  void* q = std::realloc(p, newSize ? newSize : 1);
  if (!q) throw std::bad_alloc();
  return q;
}

void odrxFree(void* p) { std::free(p); }
