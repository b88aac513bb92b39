#pragma once
#include <exception>
#include <string>

#include "od/OdExport.h"
#include "od/OdString.h"

// Result codes of the SDK layer. The numbers are part of the interface: callers and stored
// diagnostics compare them.
enum OdResult : int {
  eOk = 0,
  eUnsupportedRecordVersion = 1,  // a filed record newer than this reader understands
  eNotApplicable = 2,
  eInvalidInput = 3,
  eOutOfMemory = 5,
  eKeyNotFound = 9,
  eNullObjectId = 11,
  eNotThatKindOfClass = 20,
  eEndOfFile = 23,
  eInvalidRecord = 24,  // a record whose lengths or counts are out of range
  eBadDwgFile = 26,     // not a drawing file of this format, or damaged
  eFileNotFound = 27,
  eFileAccessErr = 28,
  eWasErased = 45,
  eNotOpenForRead = 61,
  eNotOpenForWrite = 62,
  eWasOpenForRead = 64,
  eWasOpenForWrite = 65,
  eNotInDatabase = 66,
  eAlreadyInDb = 72,
  eDuplicateKey = 80,
  eInvalidOpenState = 82,
  eUnregisteredClass =
      255,  // a run-time class that is used or unregistered without being registered
  eDuplicateRxClass = 314,    // a run-time class registered twice
  eIncompatibleModule = 400,  // a module built for another SDK interface version
  eModuleNotFound = 401,
};

// Text of a result code, in English.
ODSDK_API const char* odResultText(OdResult code);

// The SDK's exception for broken preconditions and failed operations.
class ODSDK_API OdError : public std::exception {
 public:
  explicit OdError(OdResult code);
  OdError(OdResult code, const OdString& detail);
  OdResult code() const noexcept { return m_code; }
  // Result text and detail, for people.
  OdString description() const;
  // The detail alone (empty when none was given).
  const OdString& detail() const noexcept { return m_detail; }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  OdResult m_code;
  OdString m_detail;
  std::string m_what;
};

class OdRxClass;

// Raised when an object is of another class than the one asked for.
class ODSDK_API OdError_NotThatKindOfClass : public OdError {
 public:
  OdError_NotThatKindOfClass(const OdRxClass* objectClass, const OdRxClass* wantedClass);
};
