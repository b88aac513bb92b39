/*
 * Resolves the handle text a user types to an entity of a drawing in three layers: parseHandle
 * turns the text into a non-null handle, findEntity looks it up and opens the object for read to
 * check that it exists and is an entity, and openEntity opens that id again in the caller's mode.
 */
#include "EntityLookup.h"

#include "VerbError.h"
#include "od/DbProxy.h"

namespace orvidb {

namespace {

// An empty file name gives "the drawing" instead, so error messages still name something.
std::string drawingName(const OdDbDatabase& db) {
  const std::string file = db.getFilename().toUtf8();
  return file.empty() ? std::string("the drawing") : file;
}

}  // namespace

OdDbHandle parseHandle(const std::string& text) {
  const OdDbHandle handle(OdString::fromUtf8(text));
  // The SDK answers the null handle for a malformed text; "0" and "00" name no object either.
  if (handle.isNull())
    throw VerbError("'" + text +
                    "' is not an entity handle (1 to 16 hexadecimal digits, as entity list prints "
                    "them, e.g. 1F)");
  return handle;
}

OdDbObjectId findEntity(const OdDbDatabase& db, const std::string& text) {
  const OdDbHandle handle = parseHandle(text);
  const std::string name = handle.ascii().toUtf8();
  const OdDbObjectId id = db.getOdDbObjectId(handle);
  OdDbObjectPtr object = id.openObject(OdDb::kForRead);
  if (object.isNull()) throw VerbError(drawingName(db) + " has no object with the handle " + name);
  if (!object->isKindOf(OdDbEntity::desc())) {
    OdString cls = object->isA()->name();
    // A proxy names the class it stands for, not its own proxy class.
    if (auto proxy = OdDbProxyObject::cast(object.get())) cls = proxy->originalClassName();
    throw VerbError("the object " + name + " of " + drawingName(db) + " is no entity (it is a " +
                    cls.toUtf8() + ")");
  }
  return id;
}

OdDbEntityPtr openEntity(const OdDbDatabase& db, const std::string& text, OdDb::OpenMode mode) {
  const OdDbObjectId id = findEntity(db, text);
  return OdDbEntityPtr(id.safeOpenObject(mode));
}

}  // namespace orvidb
