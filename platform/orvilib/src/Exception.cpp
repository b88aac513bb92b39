#include "orvilib/Exception.h"

namespace orvilib {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

ConsistencyError::ConsistencyError(const std::string& message) : Exception(message) {}
ConsistencyError::~ConsistencyError() = default;

Busy::Busy(const std::string& message) : Exception(message) {}
Busy::~Busy() = default;

ObjectNotUnique::ObjectNotUnique(const std::string& message, const ObjectKey& existing)
    : Exception(message), m_existing(existing) {}
ObjectNotUnique::~ObjectNotUnique() = default;

}  // namespace orvilib
