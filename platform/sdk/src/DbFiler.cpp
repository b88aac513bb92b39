/*
 * Builds typed DWG reads and writes on the byte-level rdBytes and wrBytes that a concrete filer
 * supplies. Numbers are copied as raw host bytes. Strings are a 32-bit length followed by UTF-8
 * bytes, and object ids are 64-bit handles resolved against the filer's database. bytesLeft lets
 * readers here and in the object classes reject counts larger than the rest of the record. The
 * default reports no limit, so those checks only bite for filers that override it.
 */
#include "od/DbFiler.h"

#include <cstring>
#include <limits>
#include <string>

#include "od/DbDatabase.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbDwgFiler, OdRxObject, L"")

namespace {
// Little-endian on every host: the targets are little-endian, so the bytes are copied as is.
static_assert(sizeof(double) == 8, "IEEE double expected");
template <class T>
T readRaw(OdDbDwgFiler* f) {
  // Left uninitialised because rdBytes overwrites all of its bytes.
  T v;
  f->rdBytes(&v, sizeof v);
  return v;
}
template <class T>
void writeRaw(OdDbDwgFiler* f, T v) {
  f->wrBytes(&v, sizeof v);
}
}  // namespace

// Reports no limit, so every count check against it passes unless a subclass overrides it.
OdUInt64 OdDbDwgFiler::bytesLeft() const { return std::numeric_limits<OdUInt64>::max(); }

// Any nonzero byte reads as true, and wrBool writes 1 or 0.
bool OdDbDwgFiler::rdBool() { return readRaw<OdUInt8>(this) != 0; }
OdInt8 OdDbDwgFiler::rdInt8() { return readRaw<OdInt8>(this); }
OdUInt8 OdDbDwgFiler::rdUInt8() { return readRaw<OdUInt8>(this); }
OdInt16 OdDbDwgFiler::rdInt16() { return readRaw<OdInt16>(this); }
OdUInt16 OdDbDwgFiler::rdUInt16() { return readRaw<OdUInt16>(this); }
OdInt32 OdDbDwgFiler::rdInt32() { return readRaw<OdInt32>(this); }
OdUInt32 OdDbDwgFiler::rdUInt32() { return readRaw<OdUInt32>(this); }
OdInt64 OdDbDwgFiler::rdInt64() { return readRaw<OdInt64>(this); }
OdUInt64 OdDbDwgFiler::rdUInt64() { return readRaw<OdUInt64>(this); }
double OdDbDwgFiler::rdDouble() { return readRaw<double>(this); }

OdString OdDbDwgFiler::rdString() {
  OdUInt32 n = rdUInt32();
  if (n > bytesLeft()) throw OdError(eInvalidRecord, L"string longer than the record");
  // Without a known remainder, grow in bounded pieces so a bogus length fails at the end of
  // the data instead of allocating it up front.
  std::string utf8;
  char chunk[4096];
  // The string is read in pieces of at most 4096 bytes. A length of 10000 reads 4096, 4096 and
  // then 1808.
  while (utf8.size() < n) {
    size_t k = std::min<size_t>(sizeof chunk, n - utf8.size());
    rdBytes(chunk, k);
    utf8.append(chunk, k);
  }
  return OdString::fromUtf8(utf8);
}

OdGePoint2d OdDbDwgFiler::rdPoint2d() {
  // Function arguments are evaluated in an unspecified order, so x is read in its own statement to
  // keep the filed order.
  double x = rdDouble();
  return OdGePoint2d(x, rdDouble());
}
OdGePoint3d OdDbDwgFiler::rdPoint3d() {
  double x = rdDouble();
  double y = rdDouble();
  return OdGePoint3d(x, y, rdDouble());
}
OdGeVector2d OdDbDwgFiler::rdVector2d() {
  double x = rdDouble();
  return OdGeVector2d(x, rdDouble());
}
OdGeVector3d OdDbDwgFiler::rdVector3d() {
  double x = rdDouble();
  double y = rdDouble();
  return OdGeVector3d(x, y, rdDouble());
}
OdDbHandle OdDbDwgFiler::rdHandle() { return OdDbHandle(rdUInt64()); }

OdDbObjectId OdDbDwgFiler::idFromHandle(OdUInt64 handle) const {
  OdDbDatabase* db = database();
  // A missing database or handle 0 gives a null id.
  if (!db || handle == 0) return OdDbObjectId();
  // The cast selects the const overload, which never creates a placeholder stub, so an unknown
  // handle gives a null id.
  return static_cast<const OdDbDatabase*>(db)->getOdDbObjectId(OdDbHandle(handle));
}
// All four kinds of id are read the same way, as a handle.
OdDbObjectId OdDbDwgFiler::rdSoftOwnershipId() { return idFromHandle(rdUInt64()); }
OdDbObjectId OdDbDwgFiler::rdHardOwnershipId() { return idFromHandle(rdUInt64()); }
OdDbObjectId OdDbDwgFiler::rdSoftPointerId() { return idFromHandle(rdUInt64()); }
OdDbObjectId OdDbDwgFiler::rdHardPointerId() { return idFromHandle(rdUInt64()); }

void OdDbDwgFiler::wrBool(bool value) { writeRaw<OdUInt8>(this, value ? 1 : 0); }
void OdDbDwgFiler::wrInt8(OdInt8 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrUInt8(OdUInt8 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrInt16(OdInt16 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrUInt16(OdUInt16 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrInt32(OdInt32 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrUInt32(OdUInt32 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrInt64(OdInt64 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrUInt64(OdUInt64 value) { writeRaw(this, value); }
void OdDbDwgFiler::wrDouble(double value) { writeRaw(this, value); }

void OdDbDwgFiler::wrString(const OdString& value) {
  std::string utf8 = value.toUtf8();
  // The length has to fit the 32-bit prefix that rdString reads back.
  if (utf8.size() > std::numeric_limits<OdUInt32>::max())
    throw OdError(eInvalidInput, L"string too long to file");
  wrUInt32(static_cast<OdUInt32>(utf8.size()));
  wrBytes(utf8.data(), utf8.size());
}

void OdDbDwgFiler::wrPoint2d(const OdGePoint2d& v) {
  wrDouble(v.x);
  wrDouble(v.y);
}
void OdDbDwgFiler::wrPoint3d(const OdGePoint3d& v) {
  wrDouble(v.x);
  wrDouble(v.y);
  wrDouble(v.z);
}
void OdDbDwgFiler::wrVector2d(const OdGeVector2d& v) {
  wrDouble(v.x);
  wrDouble(v.y);
}
void OdDbDwgFiler::wrVector3d(const OdGeVector3d& v) {
  wrDouble(v.x);
  wrDouble(v.y);
  wrDouble(v.z);
}
void OdDbDwgFiler::wrHandle(const OdDbHandle& value) { wrUInt64(value.value()); }
// All four kinds of id are written the same way, as the handle's 64-bit value.
void OdDbDwgFiler::wrSoftOwnershipId(const OdDbObjectId& id) { wrUInt64(id.getHandle().value()); }
void OdDbDwgFiler::wrHardOwnershipId(const OdDbObjectId& id) { wrUInt64(id.getHandle().value()); }
void OdDbDwgFiler::wrSoftPointerId(const OdDbObjectId& id) { wrUInt64(id.getHandle().value()); }
void OdDbDwgFiler::wrHardPointerId(const OdDbObjectId& id) { wrUInt64(id.getHandle().value()); }
