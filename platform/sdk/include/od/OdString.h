#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "od/OdExport.h"

typedef wchar_t OdChar;

// A wide string with a shared, reference-counted buffer. Copies share the buffer; any change
// copies it first (copy on change), so a copy never sees another's change. Buffer identity is
// observable through bufferId(): two strings with the same id hold the very same characters,
// which caches use to skip a comparison. The empty string shares one static buffer.
// Narrow `const char*` input and toUtf8() output are UTF-8; invalid bytes become U+FFFD.
class ODSDK_API OdString {
 public:
  OdString() noexcept;
  OdString(const OdChar* s);  // NOLINT: implicit like the SDK's; null gives the empty string
  OdString(const OdChar* s, int length);
  OdString(OdChar ch, int count);
  OdString(const char* utf8);       // NOLINT
  OdString(const std::wstring& s);  // NOLINT
  OdString(const OdString& other) noexcept;
  OdString(OdString&& other) noexcept;
  ~OdString();
  OdString& operator=(const OdString& other) noexcept;
  OdString& operator=(OdString&& other) noexcept;
  OdString& operator=(const OdChar* s);

  static OdString fromUtf8(const char* s, size_t length);
  static OdString fromUtf8(const std::string& s) { return fromUtf8(s.data(), s.size()); }
  std::string toUtf8() const;
  // The same into `out`, replacing what it held (its buffer is reused).
  void toUtf8(std::string& out) const;
  std::wstring toStdWString() const { return std::wstring(c_str(), getLength()); }

  int getLength() const noexcept { return m_data->length; }
  bool isEmpty() const noexcept { return m_data->length == 0; }
  const OdChar* c_str() const noexcept { return m_data->chars; }
  operator const OdChar*() const noexcept { return c_str(); }  // NOLINT
  // Identity of the shared character buffer.
  const void* bufferId() const noexcept { return m_data; }

  // REQUIRES: 0 <= index < getLength(); otherwise OdError eInvalidInput.
  OdChar getAt(int index) const;
  void setAt(int index, OdChar ch);

  // Ordinal comparison (<0, 0, >0); iCompare folds case per character first.
  int compare(const OdChar* s) const noexcept;
  int compare(const OdString& s) const noexcept;
  int iCompare(const OdChar* s) const noexcept;

  OdString& operator+=(const OdString& s);
  OdString& operator+=(const OdChar* s);
  OdString& operator+=(OdChar ch);

  // Substrings clamp their arguments to the string, as the SDK's do.
  OdString mid(int first, int count = -1) const;
  OdString left(int count) const;
  OdString right(int count) const;
  // Index of the first match at or after start, or -1.
  int find(OdChar ch, int start = 0) const noexcept;
  int find(const OdChar* s, int start = 0) const noexcept;
  int reverseFind(OdChar ch) const noexcept;

  OdString& makeUpper();
  OdString& makeLower();
  OdString& trimLeft();
  OdString& trimRight();
  // Replaces every occurrence of `from` (non-empty) by `to`; returns the count.
  int replace(const OdChar* from, const OdChar* to);
  void empty() { *this = OdString(); }

  // printf-style formatting into this string (wide format: %ls for wide strings).
  OdString& format(const OdChar* fmt, ...);

  // Direct access for writers: a buffer of at least minLength characters owned by this string
  // alone. releaseBuffer(n) sets the length (n < 0: up to the first NUL).
  OdChar* getBuffer(int minLength);
  void releaseBuffer(int newLength = -1);

  struct Data {
    std::atomic<int> refs;
    int length;
    int capacity;
    OdChar chars[1];
  };

 private:
  explicit OdString(Data* d) noexcept : m_data(d) {}
  void assign(const OdChar* s, int length);
  void makeUnique(int minCapacity);
  static Data* allocate(int capacity);
  static void releaseData(Data* d) noexcept;
  Data* m_data;
};

ODSDK_API OdString operator+(const OdString& a, const OdString& b);
ODSDK_API OdString operator+(const OdString& a, const OdChar* b);
ODSDK_API OdString operator+(const OdChar* a, const OdString& b);
inline bool operator==(const OdString& a, const OdString& b) noexcept {
  return a.bufferId() == b.bufferId() || a.compare(b) == 0;
}
inline bool operator!=(const OdString& a, const OdString& b) noexcept { return !(a == b); }
inline bool operator<(const OdString& a, const OdString& b) noexcept { return a.compare(b) < 0; }
inline bool operator==(const OdString& a, const OdChar* b) noexcept { return a.compare(b) == 0; }
inline bool operator!=(const OdString& a, const OdChar* b) noexcept { return a.compare(b) != 0; }

namespace std {
template <>
struct hash<OdString> {
  size_t operator()(const OdString& s) const noexcept {
    return std::hash<std::wstring_view>()(std::wstring_view(s.c_str(), s.getLength()));
  }
};
}  // namespace std
