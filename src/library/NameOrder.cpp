#include "ol_db/NameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace ol_db {
namespace {

// One collator per thread (cloned from a shared prototype): ICU collators are cheap to clone
// and a clone needs no lock.
const icu::Collator* prototype() {
  static std::unique_ptr<icu::Collator> s_proto;
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    UErrorCode status = U_ZERO_ERROR;
    // The "C"/POSIX locale collates like strcmp (upper case first, whatever the strength):
    // the root collation stands for it, as the neutral locale does elsewhere.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::strcmp(locale.getVariant(), "POSIX") == 0 || std::strlen(locale.getLanguage()) == 0)
      locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (c && U_SUCCESS(status)) {
      // Secondary strength: letter case (a tertiary difference) is ignored.
      c->setStrength(icu::Collator::SECONDARY);
      s_proto = std::move(c);
    }
  });
  return s_proto.get();
}

icu::Collator* collator() {
  thread_local std::unique_ptr<icu::Collator> t_collator;
  if (!t_collator) {
    const icu::Collator* p = prototype();
    if (p) t_collator.reset(p->clone());
  }
  return t_collator.get();
}

icu::UnicodeString toUnicode(const OdString& s) {
  static_assert(sizeof(wchar_t) == 4, "OdString holds UTF-32 code units on this platform");
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(s.c_str()), s.getLength());
}

// Without ICU data (never on a normal system) names still get a strict weak order: by
// lower-cased code units.
int fallbackCompare(const OdString& a, const OdString& b) { return a.iCompare(b.c_str()); }

}  // namespace

int compareNamesNoCase(const OdString& a, const OdString& b) {
  icu::Collator* c = collator();
  if (!c) return fallbackCompare(a, b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c->compare(toUnicode(a), toUnicode(b), status);
  if (U_FAILURE(status)) return fallbackCompare(a, b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string nameSortKey(const OdString& name) {
  icu::Collator* c = collator();
  if (!c) {
    OdString lower = name;
    lower.makeLower();
    return lower.toUtf8();
  }
  const icu::UnicodeString u = toUnicode(name);
  uint8_t local[256];
  int32_t n = c->getSortKey(u, local, static_cast<int32_t>(sizeof local));
  if (n <= 0) return std::string();
  // The key ends with a NUL byte that std::string need not keep.
  if (n <= static_cast<int32_t>(sizeof local))
    return std::string(reinterpret_cast<char*>(local), n - 1);
  std::vector<uint8_t> big(static_cast<size_t>(n));
  n = c->getSortKey(u, big.data(), n);
  return std::string(reinterpret_cast<char*>(big.data()), n > 0 ? n - 1 : 0);
}

}  // namespace ol_db
