#pragma once

// The exceptions of the domain library. Every failure of a library operation (storage,
// damaged or foreign files, broken references, duplicate keys, writes to a read-only
// library) is an orvilib::Exception or one of its kinds; nothing else escapes except
// std::bad_alloc.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "orvilib/Export.h"
#include "orvilib/Types.h"

namespace orvilib {

class ORVILIB_API Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override;
};

// Stored data would break the library's rules: a reference to an object that is not in
// the library, a cycle of references, a foreign key the storage refuses.
class ORVILIB_API ConsistencyError : public Exception {
 public:
  explicit ConsistencyError(const std::string& message);
  ~ConsistencyError() override;
};

// Another process held the library's file locked for longer than the busy timeout
// (LibraryManager::setBusyTimeout): nothing was read or written; the operation may be
// retried.
class ORVILIB_API Busy : public Exception {
 public:
  explicit Busy(const std::string& message);
  ~Busy() override;
};

// An element of an imported XML document is wrong: which element (its name and first
// attribute, "<Material name=\"Steel\">"), where it starts (an offset in pugixml's UTF-8 working
// copy of the document, -1 when unknown; orvilib/XmlText.h turns it into line and column) and
// what is wrong with it. The message says all three.
class ORVILIB_API XmlError : public Exception {
 public:
  XmlError(const std::string& element, std::ptrdiff_t offset, const std::string& cause);
  ~XmlError() override;
  const std::string& element() const { return m_element; }
  std::ptrdiff_t offset() const { return m_offset; }
  const std::string& cause() const { return m_cause; }

 private:
  std::string m_element;
  std::ptrdiff_t m_offset;
  std::string m_cause;
};

// An object could not be stored because another object of the library has its key.
class ORVILIB_API ObjectNotUnique : public Exception {
 public:
  ObjectNotUnique(const std::string& message, const ObjectKey& existing);
  ~ObjectNotUnique() override;
  // The object that holds the key.
  const ObjectKey& existing() const { return m_existing; }

 private:
  ObjectKey m_existing;
};

}  // namespace orvilib
