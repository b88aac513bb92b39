// Filing of DbOrviLibManager: its record and the embedded library image.
#include <algorithm>
#include <memory>
#include <vector>

#include "od/DbFiler.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

namespace ol_db {

namespace {

const OdInt8 kRecordVersion = 1;

void removeMemFile(const OdString& name) {
  if (!name.isEmpty()) orvilib::MemFs::instance().remove(name.toUtf8());
}

// A new in-memory file that goes away again unless kept.
class NewMemFile {
 public:
  NewMemFile() : m_file(orvilib::MemFs::instance().createUnique()) {}
  ~NewMemFile() {
    if (!m_kept) orvilib::MemFs::instance().remove(m_file->filename());
  }
  NewMemFile(const NewMemFile&) = delete;
  NewMemFile& operator=(const NewMemFile&) = delete;

  orvilib::MemFile& file() { return *m_file; }
  OdString keep() {
    m_kept = true;
    return OdString::fromUtf8(m_file->filename());
  }

 private:
  std::shared_ptr<orvilib::MemFile> m_file;
  bool m_kept = false;
};

}  // namespace

// What a record holds, read completely before any of it is applied.
struct DbOrviLibManager::Record {
  bool embedded = true;
  std::unique_ptr<NewMemFile> image;  // embedded: the image, in a file of its own
  OdString primaryPath;               // external
  bool hasSettings = false;           // version 1: secondary path and filter tags follow
  OdString secondaryPath;             // empty: leave the current one
  OdArray<OdString> filterTags;
};

bool DbOrviLibManager::readRecord(OdDbDwgFiler* filer, Record& record, OdResult& result) const {
  const OdInt8 version = filer->rdInt8();
  if (version != 0 && version != 1) {
    result = eUnsupportedRecordVersion;
    return false;
  }
  if (version == 1) record.embedded = (filer->rdUInt8() & 1) != 0;
  if (!record.embedded) record.primaryPath = filer->rdString();

  if (record.embedded) {
    const OdInt64 size = filer->rdInt64();
    // Checked before anything is allocated: the record must hold the whole image.
    if (size < 0 || static_cast<OdUInt64>(size) > filer->bytesLeft() ||
        static_cast<OdUInt64>(size) > orvilib::MemFile::kMaxSize) {
      result = eInvalidRecord;
      return false;
    }
    record.image = std::make_unique<NewMemFile>();
    orvilib::MemFile& file = record.image->file();
    const OdUInt64 blockSize = file.blocksize();
    // Storage grows block by block with the bytes read, so a filer that cannot tell its
    // length still never makes this allocate more than the record held.
    OdUInt64 done = 0;
    while (done < static_cast<OdUInt64>(size)) {
      const std::size_t n =
          static_cast<std::size_t>(std::min(blockSize, static_cast<OdUInt64>(size) - done));
      if (!file.appendBlock(n, [&](unsigned char* block) { filer->rdBytes(block, n); })) {
        result = eOutOfMemory;
        return false;
      }
      done += n;
    }
  }
  if (version == 0) return true;

  record.hasSettings = true;
  const OdInt32 secondaryCount = filer->rdInt32();
  for (OdInt32 i = 0; i < secondaryCount; ++i) {
    // Only the last of the secondary paths counts.
    OdString path = filer->rdString();
    if (i == secondaryCount - 1) record.secondaryPath = path;
  }
  const OdInt32 tagCount = filer->rdInt32();
  for (OdInt32 i = 0; i < tagCount; ++i) {
    OdString tag = filer->rdString();
    if (!tag.isEmpty()) record.filterTags.append(tag);
  }
  return true;
}

OdResult DbOrviLibManager::dwgInFields(OdDbDwgFiler* filer) {
  if (filer->filerType() == OdDb::kUndoFiler) return eOk;
  assertWriteEnabled();
  OdResult result = OdDbObject::dwgInFields(filer);
  if (result != eOk) return result;

  Record record;
  try {
    if (!readRecord(filer, record, result)) return result;
  } catch (const OdError& e) {
    return e.code() == eOk ? eInvalidRecord : e.code();
  }

  // The whole record is read: apply it.
  if (record.embedded) {
    if (m_embedded) removeMemFile(m_primaryPath);
    m_primaryPath = record.image->keep();
    m_embedded = true;
  } else {
    // The embedded library is this object's; nobody would free it after the switch.
    if (m_embedded) removeMemFile(m_primaryPath);
    m_primaryPath = record.primaryPath;
    m_embedded = false;
  }
  if (record.hasSettings) {
    if (!record.secondaryPath.isEmpty()) m_secondaryPath = record.secondaryPath;
    m_filterTags = record.filterTags;
  }
  if (!m_embedded) createCacheDb();
  return eOk;
}

void DbOrviLibManager::dwgOutFields(OdDbDwgFiler* filer) const {
  if (filer->filerType() == OdDb::kUndoFiler) return;
  assertReadEnabled();
  OdDbObject::dwgOutFields(filer);

  filer->wrInt8(kRecordVersion);
  filer->wrUInt8(m_embedded ? 1 : 0);
  if (m_embedded) {
    std::shared_ptr<orvilib::MemFile> file =
        orvilib::MemFs::instance().open(m_primaryPath.toUtf8(), false);
    const OdUInt64 size = file ? file->size() : 0;
    filer->wrInt64(static_cast<OdInt64>(size));
    const OdUInt64 blockSize = file ? file->blocksize() : 0;
    std::vector<unsigned char> zeros;
    OdUInt64 done = 0;
    for (std::size_t i = 0; done < size; ++i) {
      const std::size_t n = static_cast<std::size_t>(std::min(blockSize, size - done));
      const unsigned char* block = file->rawBlock(i);
      if (!block) {
        zeros.resize(static_cast<std::size_t>(blockSize));
        block = zeros.data();
      }
      filer->wrBytes(block, n);
      done += n;
    }
  } else {
    filer->wrString(m_primaryPath);
  }

  const bool hasSecondary = !m_secondaryPath.isEmpty();
  filer->wrInt32(hasSecondary ? 1 : 0);
  if (hasSecondary) filer->wrString(m_secondaryPath);

  OdInt32 tagCount = 0;
  for (const OdString& tag : m_filterTags) tagCount += tag.isEmpty() ? 0 : 1;
  filer->wrInt32(tagCount);
  for (const OdString& tag : m_filterTags)
    if (!tag.isEmpty()) filer->wrString(tag);
}

}  // namespace ol_db
