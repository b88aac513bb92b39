/*
 * Maps each result code to fixed English text and builds exceptions whose message is that text,
 * followed by a colon and the detail when a detail is given. The message is stored once as UTF-8
 * at construction, and description() decodes it back into a wide string. The class-mismatch
 * exception builds its detail from both class names and writes "(none)" for a null class.
 */
#include "od/OdError.h"

#include "od/RxObject.h"

const char* odResultText(OdResult code) {
  switch (code) {
    case eOk: return "no error";
    case eUnsupportedRecordVersion: return "record version not supported";
    case eNotApplicable: return "not applicable";
    case eInvalidInput: return "invalid input";
    case eOutOfMemory: return "out of memory";
    case eKeyNotFound: return "key not found";
    case eNullObjectId: return "null object id";
    case eNotThatKindOfClass: return "object is not of the expected class";
    case eEndOfFile: return "read past the end of the record";
    case eInvalidRecord: return "record holds a length or count out of range";
    case eBadDwgFile: return "not a drawing file, or the drawing file is damaged";
    case eFileNotFound: return "file not found";
    case eFileAccessErr: return "file access error";
    case eWasErased: return "object was erased";
    case eNotOpenForRead: return "object is not open for read";
    case eNotOpenForWrite: return "object is not open for write";
    case eWasOpenForRead: return "object is open for read";
    case eWasOpenForWrite: return "object is open for write";
    case eNotInDatabase: return "object is not in a database";
    case eAlreadyInDb: return "object is already in a database";
    case eDuplicateKey: return "duplicate key";
    case eInvalidOpenState: return "invalid open state";
    case eUnregisteredClass: return "class is not registered";
    case eDuplicateRxClass: return "class is already registered";
    case eIncompatibleModule: return "module was built for another SDK version";
    case eModuleNotFound: return "module not found";
  }
  // Reached for any value that no case names, such as an integer cast into OdResult.
  return "unknown error";
}

// Delegates with an empty detail, so the message is the bare code text.
OdError::OdError(OdResult code) : OdError(code, OdString()) {}

OdError::OdError(OdResult code, const OdString& detail) : m_code(code), m_detail(detail) {
  // The detail is appended only when it is not empty; for example, eKeyNotFound with the detail
  // layer0 gives "key not found: layer0".
  m_what = odResultText(code);
  if (!detail.isEmpty()) m_what += ": " + detail.toUtf8();
}

// Decodes the stored UTF-8 through the const char* constructor, so non-ASCII detail text
// round-trips.
OdString OdError::description() const { return OdString(m_what.c_str()); }

// For a null wanted class the text ends in "expected (none)" rather than failing on the pointer.
static OdString notThatKindDetail(const OdRxClass* objectClass, const OdRxClass* wantedClass) {
  OdString s(L"object of class ");
  s += objectClass ? objectClass->name() : OdString(L"(none)");
  s += L", expected ";
  s += wantedClass ? wantedClass->name() : OdString(L"(none)");
  return s;
}

OdError_NotThatKindOfClass::OdError_NotThatKindOfClass(const OdRxClass* objectClass,
                                                       const OdRxClass* wantedClass)
    : OdError(eNotThatKindOfClass, notThatKindDetail(objectClass, wantedClass)) {}
