#pragma once

// Criteria select objects in Library::get(vector&, criteria): a list of conditions on
// fields of the class asked for, all of which must hold. Empty criteria select every
// object. Results come in id order.

#include <string>
#include <vector>

#include "od/OdString.h"
#include "orvilib/Export.h"

namespace orvilib {

class ORVILIB_API Criteria {
 public:
  // Number comparisons. kEqual and kNotEqual compare reals with a relative tolerance of
  // 1e-9 (so 0.0254 matches the factor computed as 25.4 / 1000).
  enum Comparison : int {
    kAny = 0,
    kLess = 1,
    kLessEqual = 2,
    kEqual = 3,
    kGreaterEqual = 4,
    kGreater = 5,
    kNotEqual = 6,
  };
  // Text matches. The text is taken literally: quotes, '%' and '_' have no special
  // meaning. Case folding (the IgnoreCase modes) is full Unicode case folding.
  enum MatchMode : int {
    kContains = 1,
    kStartsWith = 2,
    kEndsWith = 3,
    kExact = 4,
    kExactIgnoreCase = 5,
    kContainsIgnoreCase = 6,
  };

  struct Condition {
    std::string field;  // a field of the class (a reference field compares ids)
    bool isText = false;
    int op = kAny;  // Comparison, or MatchMode for text
    bool isReal = false;
    double real = 0.0;
    long long integer = 0;
    OdString text;
  };

  Criteria() = default;
  virtual ~Criteria();

  // A number condition on an integer, boolean or reference field (a reference compares the
  // id of the object it names; 0 means none).
  Criteria& where(const char* field, Comparison op, long long value);
  // A number condition on a real field.
  Criteria& whereReal(const char* field, Comparison op, double value);
  // A text condition on a text field.
  Criteria& match(const char* field, MatchMode mode, const OdString& text);

  bool empty() const { return m_conditions.empty(); }
  const std::vector<Condition>& conditions() const { return m_conditions; }

 private:
  std::vector<Condition> m_conditions;
};

// Objects whose name matches `text`.
class ORVILIB_API StringCriteria : public Criteria {
 public:
  StringCriteria(const OdString& text, MatchMode mode, const char* field = "name");
};

// Units whose factor compares with `factor` as `op` says, of the measure with id
// `measureId` (0: of any measure).
class ORVILIB_API UnitCriteria : public Criteria {
 public:
  UnitCriteria(double factor, Comparison op, unsigned int measureId = 0);
};

// Property sets of the namespace with id `namespaceId`.
class ORVILIB_API PropertySetCriteria : public Criteria {
 public:
  explicit PropertySetCriteria(unsigned int namespaceId);
};

// Profiles of the size `size` (exact), and of the profile name `profileNameId` unless 0.
class ORVILIB_API ProfileCriteria : public Criteria {
 public:
  explicit ProfileCriteria(const OdString& size, unsigned int profileNameId = 0);
};

}  // namespace orvilib
