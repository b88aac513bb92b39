#pragma once
// Filling in the arguments of a translated text.
#include <initializer_list>

#include "od/OdString.h"

namespace ol_db {

// Puts `args` in place of the directives of a (translated) text: %u, %d, %s and %ls in turn,
// or numbered (%2$ls); "%%" is a percent sign. A directive without an argument gives
// nothing and any other '%' stays as it is, so a faulty translation cannot make a message
// read past its arguments.
OdString substitute(const OdString& text, std::initializer_list<OdString> args);

}  // namespace ol_db
