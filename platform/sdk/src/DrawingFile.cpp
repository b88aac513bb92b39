// The drawing file of this layer.
//
//   magic        8 bytes  "OVDWG\r\n\x1a" (the CR LF and ^Z catch text-mode damage)
//   version      u32      1
//   header       u32 size, then: i16 MEASUREMENT, i16 INSUNITS, u64 handle seed,
//                u64 named-object dictionary handle, u64 model space handle
//                (a longer header is read as far as known: later versions may append)
//   objects      u32 count, then per object:
//                u64 handle, u8 flags (bit 0: entity), u32 + UTF-8 class name,
//                u64 owner handle, u64 size + the bytes of dwgOutFields
//   checksum     u32 CRC-32 (IEEE) of everything before it
//
// All numbers little-endian. Erased objects are not written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

#include "DbInternals.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "od/OdFile.h"

namespace {
const unsigned char kMagic[8] = {'O', 'V', 'D', 'W', 'G', '\r', '\n', 0x1a};
const OdUInt32 kFormatVersion = 1;
const OdUInt32 kHeaderSize = 2 + 2 + 8 + 8 + 8;
const OdUInt32 kMaxClassName = 1024;
const size_t kMinRecord = 8 + 1 + 4 + 8 + 8;

// CRC-32 (IEEE), zlib's.
OdUInt32 checksumOf(const OdUInt8* p, size_t n) {
  return static_cast<OdUInt32>(::crc32_z(0L, p, n));
}

[[noreturn]] void bad(const OdString& detail) { throw OdError(eBadDwgFile, detail); }

OdString className(const OdDbObject* obj) {
  if (auto* p = dynamic_cast<const OdDbProxyObject*>(obj)) return p->originalClassName();
  if (auto* p = dynamic_cast<const OdDbProxyEntity*>(obj)) return p->originalClassName();
  const OdRxClass* c = obj->isA();
  if (!c || !odrxClassDictionary()->contains(c))
    throw OdError(eUnregisteredClass,
                  L"object " + obj->getDbHandle().ascii() + L" cannot be saved");
  return c->name();
}

// One object's entry, where it lies in the file's bytes.
struct Record {
  OdUInt64 handle;
  OdUInt8 flags;
  const OdUInt8* name;
  OdUInt32 nameLength;
  OdUInt64 owner;
  const OdUInt8* data;
  size_t size;
};

// The entry at the filer's position, which it passes; bad() for one that is malformed.
Record nextRecord(OdDbMemoryFiler& in) {
  Record r;
  r.handle = in.rdUInt64();
  r.flags = in.rdUInt8();
  r.nameLength = in.rdUInt32();
  if (r.nameLength == 0 || r.nameLength > kMaxClassName || r.nameLength > in.bytesLeft())
    bad(L"class name length out of range");
  r.name = in.buffer() + in.tell();
  in.seek(r.nameLength, OdDb::kSeekFromCurrent);
  r.owner = in.rdUInt64();
  const OdUInt64 n = in.rdUInt64();
  if (n > in.bytesLeft()) bad(L"object record longer than the file");
  r.data = in.buffer() + in.tell();
  r.size = static_cast<size_t>(n);
  in.seek(static_cast<OdInt64>(n), OdDb::kSeekFromCurrent);
  if (r.handle == 0) bad(L"object with the null handle");
  return r;
}

// Texts that recur from object to object (class names, dictionary keys, layer names) are
// read into one shared string each: a drawing of many like objects would otherwise hold a
// copy of each per object. Bounded, so that a file of distinct texts costs no more than
// before.
class TextCache {
 public:
  OdString get(const char* utf8, size_t length) {
    if (length > kMaxLength) return OdString::fromUtf8(utf8, length);
    m_key.assign(utf8, length);
    auto it = m_texts.find(m_key);
    if (it != m_texts.end()) return it->second;
    OdString text = OdString::fromUtf8(utf8, length);
    if (m_texts.size() < kMaxTexts) m_texts.emplace(m_key, text);
    return text;
  }

 private:
  static constexpr size_t kMaxLength = 64;
  static constexpr size_t kMaxTexts = 4096;
  std::unordered_map<std::string, OdString> m_texts;
  std::string m_key;
};

// The filer that objects read their records through: strings come from the cache.
class RecordReader : public OdDbMemoryFiler {
 public:
  explicit RecordReader(TextCache& texts) : m_texts(texts) {}
  OdString rdString() override {
    const OdUInt32 n = rdUInt32();
    if (n > bytesLeft()) throw OdError(eInvalidRecord, L"string longer than the record");
    OdString s = m_texts.get(reinterpret_cast<const char*>(buffer() + tell()), n);
    seek(n, OdDb::kSeekFromCurrent);
    return s;
  }

 private:
  TextCache& m_texts;
};
}  // namespace

namespace {

// The drawing's bytes on their way out, in order: gathered into a buffer of kChunk bytes,
// which goes to `emit` when full, and counted and checksummed as they pass. Write only.
class StreamFiler : public OdDbDwgFiler {
 public:
  using Emit = std::function<void(const OdUInt8*, size_t)>;
  static constexpr size_t kChunk = 256 * 1024;

  StreamFiler(OdDbDatabase* db, Emit emit) : m_db(db), m_emit(std::move(emit)) {
    m_buffer.reserve(kChunk);
  }
  StreamFiler(const StreamFiler&) = delete;
  StreamFiler& operator=(const StreamFiler&) = delete;

  OdDb::FilerType filerType() const override { return OdDb::kFileFiler; }
  OdDbDatabase* database() const override { return m_db; }
  void seek(OdInt64, OdDb::FilerSeekType) override {
    throw OdError(eNotApplicable, L"a drawing being saved cannot seek");
  }
  OdUInt64 tell() const override { return m_total; }
  void rdBytes(void*, size_t) override {
    throw OdError(eNotApplicable, L"a drawing being saved cannot be read");
  }
  void wrBytes(const void* data, size_t n) override {
    const auto* p = static_cast<const OdUInt8*>(data);
    m_total += n;
    while (n) {
      const size_t take = std::min(n, kChunk - m_buffer.size());
      m_buffer.insert(m_buffer.end(), p, p + take);
      p += take;
      n -= take;
      if (m_buffer.size() == kChunk) flush();
    }
  }
  // Hands what is gathered to `emit`.
  void flush() {
    if (m_buffer.empty()) return;
    m_crc = ::crc32_z(m_crc, m_buffer.data(), m_buffer.size());
    m_emit(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
  }
  // CRC-32 of every byte written so far. REQUIRES: flush() since the last write.
  OdUInt32 checksum() const { return static_cast<OdUInt32>(m_crc); }

 private:
  OdDbDatabase* m_db;
  Emit m_emit;
  std::vector<OdUInt8> m_buffer;
  OdUInt64 m_total = 0;
  uLong m_crc = ::crc32_z(0L, Z_NULL, 0);
};

// One object's dwgOutFields, held in memory up to kHeld bytes and beyond that only counted:
// the size goes before the bytes, and a record as large as an embedded library image is
// then filed a second time straight into the drawing rather than held whole.
class RecordFiler : public OdDbDwgFiler {
 public:
  static constexpr size_t kHeld = 1024 * 1024;

  explicit RecordFiler(OdDbDatabase* db) : m_db(db) {}
  RecordFiler(const RecordFiler&) = delete;
  RecordFiler& operator=(const RecordFiler&) = delete;

  OdDb::FilerType filerType() const override { return OdDb::kFileFiler; }
  OdDbDatabase* database() const override { return m_db; }
  void seek(OdInt64, OdDb::FilerSeekType) override {
    throw OdError(eNotApplicable, L"an object being saved cannot seek");
  }
  OdUInt64 tell() const override { return m_size; }
  void rdBytes(void*, size_t) override {
    throw OdError(eNotApplicable, L"an object being saved cannot be read");
  }
  void wrBytes(const void* data, size_t n) override {
    m_size += n;
    if (m_size > kHeld) {
      m_bytes.clear();
      return;
    }
    const auto* p = static_cast<const OdUInt8*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
  }
  void clear() {
    m_bytes.clear();
    if (m_bytes.capacity() > 64 * 1024) m_bytes.shrink_to_fit();
    m_size = 0;
  }
  OdUInt64 size() const { return m_size; }
  bool held() const { return m_size <= kHeld; }
  const std::vector<OdUInt8>& bytes() const { return m_bytes; }

 private:
  OdDbDatabase* m_db;
  std::vector<OdUInt8> m_bytes;
  OdUInt64 m_size = 0;
};

}  // namespace

void OdDbInternals::writeDrawing(const OdDbDatabase* db,
                                 const std::function<void(const OdUInt8*, size_t)>& emit) {
  OdDbDatabase::Impl& d = impl(db);
  OdDbDatabase* mdb = const_cast<OdDbDatabase*>(db);
  OdStaticRxObject<StreamFiler> out(mdb, emit);
  OdStaticRxObject<RecordFiler> rec(mdb);

  OdUInt32 count = 0;
  for (auto& e : d.stubs)
    if (e.second.object && !e.second.erased) ++count;

  out.wrBytes(kMagic, sizeof kMagic);
  out.wrUInt32(kFormatVersion);
  out.wrUInt32(kHeaderSize);
  out.wrInt16(d.measurement);
  out.wrInt16(d.insunits);
  out.wrUInt64(d.handseed);
  out.wrUInt64(d.nod.getHandle().value());
  out.wrUInt64(d.modelSpace.getHandle().value());
  out.wrUInt32(count);

  OdUInt32 written = 0;
  for (auto& e : d.stubs) {
    OdDbStub* s = &e.second;
    if (!s->object || s->erased) continue;
    OdDbObjectPtr obj = open(s, OdDb::kForRead);
    out.wrUInt64(s->handle.value());
    out.wrUInt8(obj->isKindOf(OdDbEntity::desc()) ? 1 : 0);
    out.wrString(className(obj.get()));
    out.wrUInt64(obj->ownerId().getHandle().value());
    const std::vector<OdUInt8>* raw = nullptr;
    if (auto* p = dynamic_cast<const OdDbProxyObject*>(obj.get())) raw = &p->data();
    if (auto* p = dynamic_cast<const OdDbProxyEntity*>(obj.get())) raw = &p->data();
    if (raw) {
      out.wrUInt64(raw->size());
      out.wrBytes(raw->data(), raw->size());
    } else {
      rec.clear();
      obj->dwgOutFields(&rec);
      out.wrUInt64(rec.size());
      if (rec.held()) {
        out.wrBytes(rec.bytes().data(), rec.bytes().size());
      } else {
        const OdUInt64 at = out.tell();
        obj->dwgOutFields(&out);
        // The size is written already: a record that came out otherwise the second time
        // would make the file unreadable.
        if (out.tell() - at != rec.size())
          throw OdError(eInvalidRecord,
                        L"object " + s->handle.ascii() + L" filed differently twice");
      }
    }
    ++written;
  }
  rec.clear();
  if (written != count) throw OdError(eInvalidRecord, L"the drawing changed while it was saved");
  out.flush();
  const OdUInt32 crc = out.checksum();
  emit(reinterpret_cast<const OdUInt8*>(&crc), sizeof crc);
}

OdDbDatabasePtr OdDbInternals::readDrawing(const OdUInt8* data, size_t size,
                                           const OdString& fileName,
                                           const std::function<void(size_t)>& consumed) {
  if (size < sizeof kMagic + 4 + 4 + 4 + 4) bad(L"file too short to be a drawing");
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) bad(L"not a drawing file (wrong magic)");
  OdStaticRxObject<OdDbMemoryFiler> in;
  in.openView(data, size - 4);
  in.seek(sizeof kMagic, OdDb::kSeekFromStart);
  OdUInt32 version = in.rdUInt32();
  if (version != kFormatVersion) {
    OdString v;
    v.format(L"unsupported drawing format version %u", static_cast<unsigned>(version));
    bad(v);
  }
  OdUInt32 stored;
  std::memcpy(&stored, data + size - 4, 4);
  if (checksumOf(data, size - 4) != stored)
    bad(L"checksum mismatch: the file is damaged or truncated");

  OdDbDatabasePtr db = newEmptyDatabase();
  OdDbDatabase::Impl& d = impl(db.get());
  OdInt16 measurement, insunits;
  OdUInt64 handseed, nodHandle, msHandle, objectsAt;
  OdUInt32 count;
  // The entries are walked twice, their bytes where they lie: first every entry is checked
  // and its handle made (so that references between objects resolve whatever the order),
  // then the objects are read. Nothing of an entry is kept between the two.
  try {
    OdUInt32 headerSize = in.rdUInt32();
    if (headerSize < kHeaderSize || headerSize > in.bytesLeft()) bad(L"header size out of range");
    OdUInt64 headerEnd = in.tell() + headerSize;
    measurement = in.rdInt16();
    insunits = in.rdInt16();
    handseed = in.rdUInt64();
    nodHandle = in.rdUInt64();
    msHandle = in.rdUInt64();
    in.seek(static_cast<OdInt64>(headerEnd), OdDb::kSeekFromStart);

    count = in.rdUInt32();
    if (count > in.bytesLeft() / kMinRecord) bad(L"object count out of range");
    objectsAt = in.tell();
    for (OdUInt32 i = 0; i < count; ++i) {
      const Record r = nextRecord(in);
      if (d.stubs.count(r.handle)) bad(L"duplicate handle " + OdDbHandle(r.handle).ascii());
      db->getOdDbObjectId(OdDbHandle(r.handle), true);
    }
    if (in.bytesLeft() != 0) bad(L"unexpected bytes after the last object");
  } catch (const OdError& e) {
    if (e.code() == eBadDwgFile) throw;
    bad(L"truncated drawing: " + e.description());
  }
  d.fileName = fileName;
  d.measurement = measurement;
  d.insunits = insunits;

  TextCache texts;
  OdStaticRxObject<RecordReader> rec(texts);
  rec.setDatabase(db.get());
  rec.setFilerType(OdDb::kFileFiler);
  in.seek(static_cast<OdInt64>(objectsAt), OdDb::kSeekFromStart);
  for (OdUInt32 i = 0; i < count; ++i) {
    const Record r = nextRecord(in);
    const OdString className = texts.get(reinterpret_cast<const char*>(r.name), r.nameLength);
    OdDbStub* s = &d.stubs.find(r.handle)->second;  // made by the first walk
    OdDbObjectId owner = db->getOdDbObjectId(OdDbHandle(r.owner));
    OdDbObjectPtr obj;
    OdResult refused = eOk;
    OdRxClass* cls = odrxClassDictionary()->getAt(className);
    if (cls && cls->isDerivedFrom(OdDbObject::desc()) && cls->constructor()) {
      try {
        obj = OdDbObject::cast(cls->create().get());
      } catch (const OdError&) {
        obj.release();
      }
    }
    if (obj && !obj->isDBRO()) {
      db->addOdDbObject(obj.get(), owner, OdDbHandle(r.handle));
      rec.openView(r.data, r.size);
      OdResult res;
      try {
        res = obj->dwgInFields(&rec);
      } catch (const OdError&) {
        res = eInvalidRecord;
      }
      if (res == eOk) {
        setOwnerSilently(obj.get(), owner);
        clearModified(obj.get());
        if (consumed) consumed(static_cast<size_t>(r.data + r.size - data));
        continue;
      }
      // The class refused its record: keep the bytes as a proxy so that nothing is lost.
      refused = res;
      s->object = nullptr;
      detach(obj.get());
      obj->release();
    }
    obj.release();
    OdDbObjectPtr proxy = (r.flags & 1) ? OdDbObjectPtr(OdDbProxyEntity::createObject())
                                        : OdDbObjectPtr(OdDbProxyObject::createObject());
    db->addOdDbObject(proxy.get(), owner, OdDbHandle(r.handle));
    setProxy(proxy.get(), className, r.data, r.size, refused);
    setOwnerSilently(proxy.get(), owner);
    clearModified(proxy.get());
    if (consumed) consumed(static_cast<size_t>(r.data + r.size - data));
  }

  d.handseed = std::max<OdUInt64>(d.handseed, handseed);
  d.nod = db->getOdDbObjectId(OdDbHandle(nodHandle));
  d.modelSpace = db->getOdDbObjectId(OdDbHandle(msHandle));
  if (!d.nod.isValid() || !d.nod.openObject()->isKindOf(OdDbDictionary::desc()))
    bad(L"the named-object dictionary is missing");
  if (!d.modelSpace.isValid() || !d.modelSpace.openObject()->isKindOf(OdDbBlockTableRecord::desc()))
    bad(L"model space is missing");
  return db;
}

std::vector<OdUInt8> OdDbDatabase::writeBuffer() const {
  std::vector<OdUInt8> bytes;
  OdDbInternals::writeDrawing(
      this, [&bytes](const OdUInt8* p, size_t n) { bytes.insert(bytes.end(), p, p + n); });
  return bytes;
}

OdDbDatabasePtr OdDbDatabase::readBuffer(const void* data, size_t size, const OdString& fileName) {
  if (!data && size) throw OdError(eInvalidInput, L"null buffer");
  static const OdUInt8 kEmpty = 0;
  return OdDbInternals::readDrawing(size ? static_cast<const OdUInt8*>(data) : &kEmpty, size,
                                    fileName);
}

namespace {
namespace fs = std::filesystem;

fs::path toPath(const OdString& s) { return fs::path(s.toUtf8()); }

OdString absolutePath(const OdString& path) {
  std::error_code ec;
  fs::path p = fs::absolute(toPath(path), ec);
  if (ec) return path;
  return OdString::fromUtf8(p.lexically_normal().string());
}

}  // namespace

void OdDbDatabase::writeFile(const OdString& path) {
  if (path.isEmpty()) throw OdError(eInvalidInput, L"empty file name");
  OdString abs = absolutePath(path);
  // Refused before the drawing is formed: a read-only file is not replaced.
  odfile::requireWritable(abs.toUtf8());
  // Streamed out object by object into the temporary file: a failing object leaves the old
  // file untouched, and the drawing is never held twice (an embedded library image can be
  // most of it).
  odfile::AtomicWriter file(abs.toUtf8());
  OdDbInternals::writeDrawing(this, [&file](const OdUInt8* p, size_t n) { file.write(p, n); });
  file.commit();
  m_pImpl->fileName = abs;
}

OdDbDatabasePtr OdDbDatabase::readFile(const OdString& path) {
  OdString abs = absolutePath(path);
  // Given back while it is read: the objects made of a record are held, its bytes not.
  odfile::ConsumedFile bytes(abs.toUtf8());
  try {
    static const OdUInt8 kEmpty = 0;
    return OdDbInternals::readDrawing(bytes.size() ? bytes.data() : &kEmpty, bytes.size(), abs,
                                      [&bytes](size_t n) { bytes.release(n); });
  } catch (const OdError& e) {
    // Whoever reads the message must learn which file it is about.
    if (e.code() != eBadDwgFile) throw;
    throw OdError(eBadDwgFile, abs + L": " + e.detail());
  }
}
