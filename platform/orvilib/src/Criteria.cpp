/*
 * Builds up the condition list of a query. Each of where, whereReal and match appends one
 * Condition and returns *this, so calls can be chained. The subclass constructors are fixed
 * combinations of these calls.
 */
#include "orvilib/Criteria.h"

namespace orvilib {

Criteria::~Criteria() = default;

Criteria& Criteria::where(const char* field, Comparison op, long long value) {
  Condition c;
  c.field = field;
  c.op = op;
  c.integer = value;
  m_conditions.push_back(std::move(c));
  return *this;
}

Criteria& Criteria::whereReal(const char* field, Comparison op, double value) {
  Condition c;
  c.field = field;
  c.op = op;
  c.isReal = true;
  c.real = value;
  m_conditions.push_back(std::move(c));
  return *this;
}

Criteria& Criteria::match(const char* field, MatchMode mode, const OdString& text) {
  Condition c;
  c.field = field;
  c.isText = true;
  c.op = mode;
  // A text condition stores its match mode in the op member; isText tells it apart from a
  // comparison.
  c.text = text;
  m_conditions.push_back(std::move(c));
  return *this;
}

StringCriteria::StringCriteria(const OdString& text, MatchMode mode, const char* field) {
  match(field, mode, text);
}

UnitCriteria::UnitCriteria(double factor, Comparison op, unsigned int measureId) {
  whereReal("factor", op, factor);
  // A measureId of 0 adds no condition on measure, so only the factor is compared.
  if (measureId != 0) where("measure", kEqual, measureId);
}

PropertySetCriteria::PropertySetCriteria(unsigned int namespaceId) {
  where("namespace", kEqual, namespaceId);
}

ProfileCriteria::ProfileCriteria(const OdString& size, unsigned int profileNameId) {
  match("size", kExact, size);
  // The size always has to match exactly. A profileNameId of 0 leaves the profile name
  // unconstrained.
  if (profileNameId != 0) where("profile_name", kEqual, profileNameId);
}

}  // namespace orvilib
