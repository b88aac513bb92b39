/*
 * Keeps a filer's bytes in one buffer that is either owned, allocated and freed with the odrx
 * allocator, or a view of the caller's memory set up by openView. Reads work on either kind. The
 * first write, reserve or grow turns a view into an owned copy, so the caller's bytes are never
 * changed. m_pos stays within [0, m_size], and a write that ends past m_size extends it.
 */
#include "od/DbMemoryFiler.h"

#include <cstring>
#include <limits>

ODRX_DEFINE_BUILTIN_MEMBERS(OdDbMemoryFiler, OdDbDwgFiler, L"")

OdDbMemoryFiler::OdDbMemoryFiler() = default;

OdDbMemoryFiler::~OdDbMemoryFiler() {
  if (m_owned) odrxFree(m_data);
}

// On a view the caller's pointer is dropped without being freed, leaving an empty owned filer. An
// owned buffer keeps its capacity for reuse.
void OdDbMemoryFiler::clear() {
  if (!m_owned) {
    m_data = nullptr;
    m_capacity = 0;
    m_owned = true;
  }
  m_size = 0;
  m_pos = 0;
}

// Never shrinks. A view is copied first, so the realloc never touches the caller's memory.
void OdDbMemoryFiler::reserve(size_t capacity) {
  makeOwned();
  if (capacity > m_capacity) {
    m_data = static_cast<OdUInt8*>(odrxRealloc(m_data, capacity));
    m_capacity = capacity;
  }
}

void OdDbMemoryFiler::assign(const void* data, size_t size) {
  clear();
  if (size) {
    reserve(size);
    std::memcpy(m_data, data, size);
  }
  m_size = size;
}

// The view's size doubles as its capacity. Any write goes through makeOwned before a byte of it
// changes.
void OdDbMemoryFiler::openView(const void* data, size_t size) {
  if (m_owned) odrxFree(m_data);
  m_data = static_cast<OdUInt8*>(const_cast<void*>(data));
  m_size = m_capacity = size;
  m_pos = 0;
  m_owned = false;
}

// Copies exactly m_size bytes, so capacity equals size afterwards. An empty view becomes an owned
// buffer without allocating.
void OdDbMemoryFiler::makeOwned() {
  if (m_owned) return;
  const OdUInt8* view = m_data;
  m_data = nullptr;
  m_owned = true;
  m_capacity = 0;
  if (m_size) {
    m_data = static_cast<OdUInt8*>(odrxAlloc(m_size));
    m_capacity = m_size;
    std::memcpy(m_data, view, m_size);
  }
}

// Starts at 256 or the current capacity and doubles until needed fits: capacity 0 and needed 1000
// give 256, 512, 1024. If doubling would overflow size_t, needed itself is taken.
void OdDbMemoryFiler::grow(size_t needed) {
  size_t cap = m_capacity < 256 ? 256 : m_capacity;
  while (cap < needed) {
    if (cap > std::numeric_limits<size_t>::max() / 2) {
      cap = needed;
      break;
    }
    cap *= 2;
  }
  reserve(cap);
}

void OdDbMemoryFiler::seek(OdInt64 offset, OdDb::FilerSeekType whence) {
  OdInt64 base = 0;
  switch (whence) {
    case OdDb::kSeekFromStart: base = 0; break;
    case OdDb::kSeekFromCurrent: base = static_cast<OdInt64>(m_pos); break;
    case OdDb::kSeekFromEnd: base = static_cast<OdInt64>(m_size); break;
    default: throw OdError(eInvalidInput, L"seek origin");
  }
  // The target must lie in [0, m_size]: with m_size 10 and m_pos 4, a seek of 7 from the current
  // position fails because 7 > 10 - 4, while 6 lands on the end.
  if ((offset < 0 && -offset > base) ||
      (offset > 0 && offset > static_cast<OdInt64>(m_size) - base))
    throw OdError(eInvalidInput, L"seek outside the filer");
  m_pos = static_cast<size_t>(base + offset);
}

void OdDbMemoryFiler::rdBytes(void* buffer, size_t numBytes) {
  if (numBytes > m_size - m_pos) throw OdError(eEndOfFile);
  if (numBytes) std::memcpy(buffer, m_data + m_pos, numBytes);
  m_pos += numBytes;
}

// A write may start anywhere up to m_size and overwrite the bytes there. The size grows only when
// end passes it.
void OdDbMemoryFiler::wrBytes(const void* buffer, size_t numBytes) {
  if (!numBytes) return;
  if (numBytes > std::numeric_limits<size_t>::max() - m_pos) throw std::bad_alloc();
  size_t end = m_pos + numBytes;
  if (!m_owned || end > m_capacity) {
    makeOwned();
    if (end > m_capacity) grow(end);
  }
  std::memcpy(m_data + m_pos, buffer, numBytes);
  m_pos = end;
  if (end > m_size) m_size = end;
}

OdString OdDbMemoryFiler::rdString() {
  OdUInt32 n = rdUInt32();
  // The u32 byte count is checked against the rest of the buffer before any UTF-8 conversion.
  if (n > m_size - m_pos) throw OdError(eInvalidRecord, L"string longer than the record");
  OdString s = OdString::fromUtf8(reinterpret_cast<const char*>(m_data + m_pos), n);
  m_pos += n;
  return s;
}

void OdDbMemoryFiler::wrString(const OdString& value) { OdDbDwgFiler::wrString(value); }
