#pragma once
#include "od/DbFiler.h"

// A filer over a growable memory buffer: writes append or overwrite at the position, reads
// take from it, both with bounds checks. Use it on the stack as
// OdStaticRxObject<OdDbMemoryFiler> or on the heap through OdDbMemoryFiler::createObject().
// The filer type defaults to kFileFiler and the database to none.
class ODSDK_API OdDbMemoryFiler : public OdDbDwgFiler {
 public:
  ODRX_DECLARE_MEMBERS(OdDbMemoryFiler);
  OdDbMemoryFiler();
  ~OdDbMemoryFiler() override;
  OdDbMemoryFiler(const OdDbMemoryFiler&) = delete;
  OdDbMemoryFiler& operator=(const OdDbMemoryFiler&) = delete;

  void setFilerType(OdDb::FilerType type) { m_type = type; }
  void setDatabase(OdDbDatabase* db) { m_db = db; }
  OdDb::FilerType filerType() const override { return m_type; }
  OdDbDatabase* database() const override { return m_db; }

  // Replaces the content by a copy of the bytes; position 0.
  void assign(const void* data, size_t size);
  // Reads the caller's bytes in place, without copying; they must outlive the reading. A
  // write copies them into the filer's own buffer first. Position 0.
  void openView(const void* data, size_t size);
  // Empties the filer (length and position 0) and keeps the capacity for reuse.
  void clear();
  void reserve(size_t capacity);
  void rewind() { m_pos = 0; }

  const OdUInt8* buffer() const { return m_data; }
  OdUInt64 length() const { return m_size; }
  // Positions beyond the length, or before the start, raise OdError eInvalidInput.
  void seek(OdInt64 offset, OdDb::FilerSeekType whence) override;
  OdUInt64 tell() const override { return m_pos; }
  OdUInt64 bytesLeft() const override { return m_size - m_pos; }

  void rdBytes(void* buffer, size_t numBytes) override;
  void wrBytes(const void* buffer, size_t numBytes) override;
  OdString rdString() override;
  void wrString(const OdString& value) override;

 private:
  void grow(size_t needed);
  void makeOwned();

  OdUInt8* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
  size_t m_pos = 0;
  bool m_owned = true;
  OdDb::FilerType m_type = OdDb::kFileFiler;
  OdDbDatabase* m_db = nullptr;
};
typedef OdSmartPtr<OdDbMemoryFiler> OdDbMemoryFilerPtr;
