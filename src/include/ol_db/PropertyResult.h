#pragma once
// PropertyResult: the result codes of reading and writing a dynamic property, in a header of
// their own so that the library interfaces (ILibrary.h), whose value definitions answer them,
// need not include the property class. DynamicProperty derives from it, so the codes are
// spelt DynamicProperty::Result and DynamicProperty::Ok as before.

namespace ol_db {

struct PropertyResult {
  // What every getValue and setValue answers, and what a value definition answers when it
  // computes a value.
  enum Result : int {
    Ok = 0,            // read or written
    NoValue = 1,       // nothing stored, and the definition has no default of this type
    InvalidValue = 2,  // the definition refused the value (acceptsValue false)
    TypeMismatch = 3,  // the stored property or the definition has another type, or no
                       // value can be computed
    NotAvailable = 4,  // reading: no definition and nothing stored; writing: the object has
                       // no property store, or the store would not keep the property
  };
};

}  // namespace ol_db
