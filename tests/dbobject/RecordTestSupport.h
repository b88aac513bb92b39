#pragma once
// Helpers for the drawing-record tests: record bytes built by hand, filing a manager object
// out and in through a memory filer, and its embedded image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/LoadedModule.h"
#include "od/DbMemoryFiler.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

// The bytes of a record as the filer lays them out: little-endian numbers, strings as a
// 32-bit byte count and UTF-8.
class Bytes {
 public:
  Bytes& i8(std::int8_t v) { return put(&v, 1); }
  Bytes& u8(std::uint8_t v) { return put(&v, 1); }
  Bytes& i32(std::int32_t v) { return put(&v, 4); }
  Bytes& i64(std::int64_t v) { return put(&v, 8); }
  Bytes& str(const std::string& utf8) {
    i32(static_cast<std::int32_t>(utf8.size()));
    return raw(utf8);
  }
  Bytes& raw(const std::string& bytes) { return put(bytes.data(), bytes.size()); }
  const std::vector<std::uint8_t>& get() const { return m_bytes; }
  operator const std::vector<std::uint8_t>&() const { return m_bytes; }  // NOLINT

 private:
  Bytes& put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  std::vector<std::uint8_t> m_bytes;
};

// The base object's fields come first in every record: the owner and the extension
// dictionary, two 64-bit handles (zero for an object in no drawing).
constexpr std::size_t kBaseFields = 16;

inline std::vector<std::uint8_t> fileOut(const OdDbObject* obj,
                                         OdDb::FilerType type = OdDb::kFileFiler) {
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.setFilerType(type);
  obj->dwgOutFields(&filer);
  return std::vector<std::uint8_t>(filer.buffer(), filer.buffer() + filer.length());
}

// The manager's own record, without the base object's fields.
inline std::vector<std::uint8_t> recordOf(const ol_db::DbOrviLibManager* m) {
  std::vector<std::uint8_t> all = fileOut(m);
  EXPECT_GE(all.size(), kBaseFields);
  return std::vector<std::uint8_t>(all.begin() + kBaseFields, all.end());
}

inline std::vector<std::uint8_t> withBase(const std::vector<std::uint8_t>& record) {
  std::vector<std::uint8_t> all(kBaseFields, 0);
  all.insert(all.end(), record.begin(), record.end());
  return all;
}

// Files `record` (preceded by empty base fields) into `obj`.
inline OdResult fileIn(OdDbObject* obj, const std::vector<std::uint8_t>& record) {
  const std::vector<std::uint8_t> all = withBase(record);
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.openView(all.data(), all.size());
  return obj->dwgInFields(&filer);
}

inline std::string memFileBytes(const OdString& name) {
  auto file = orvilib::MemFs::instance().open(name.toUtf8(), false);
  if (!file) return "<no such in-memory file>";
  std::vector<unsigned char> c = file->contents();
  return std::string(c.begin(), c.end());
}

inline bool memFileExists(const OdString& name) {
  return orvilib::MemFs::instance().exists(name.toUtf8());
}

// Gives the embedded library of `m` the bytes `image`.
inline void setImage(ol_db::DbOrviLibManager* m, const std::string& image) {
  auto file = orvilib::MemFs::instance().open(m->primaryLibraryPath().toUtf8(), false);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->truncate(0));
  ASSERT_TRUE(file->write(image.data(), image.size(), 0));
}

inline std::vector<std::string> tagsOf(const ol_db::DbOrviLibManager* m) {
  std::vector<std::string> tags;
  for (const OdString& t : m->filterTags()) tags.push_back(t.toUtf8());
  return tags;
}
