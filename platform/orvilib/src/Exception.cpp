/*
 * Defines the library's exception types, each deriving from Exception and so from
 * std::runtime_error. XmlError also keeps its element, offset and cause, and ObjectNotUnique keeps
 * the key of the object already present.
 */
#include "orvilib/Exception.h"

namespace orvilib {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

ConsistencyError::ConsistencyError(const std::string& message) : Exception(message) {}
ConsistencyError::~ConsistencyError() = default;

Busy::Busy(const std::string& message) : Exception(message) {}
Busy::~Busy() = default;

// A negative offset leaves the position out of the message. Element "ply" with cause "bad" gives
// "XML element ply: bad" for offset -1, and "XML element ply at offset 12: bad" for offset 12.
XmlError::XmlError(const std::string& element, std::ptrdiff_t offset, const std::string& cause)
    : Exception("XML element " + element +
                (offset >= 0 ? " at offset " + std::to_string(offset) : std::string()) + ": " +
                cause),
      m_element(element),
      m_offset(offset),
      m_cause(cause) {}
XmlError::~XmlError() = default;

ObjectNotUnique::ObjectNotUnique(const std::string& message, const ObjectKey& existing)
    : Exception(message), m_existing(existing) {}
ObjectNotUnique::~ObjectNotUnique() = default;

}  // namespace orvilib
