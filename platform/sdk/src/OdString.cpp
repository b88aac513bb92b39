/*
 * Implements a reference-counted, copy-on-write wide string whose heap block holds a count, a
 * length, a capacity and the characters. Copies share one block and raise its count, and every
 * mutator first calls makeUnique so that other holders never see a change. All empty strings point
 * at one static block that is never freed. UTF-8 conversion in both directions takes a fast path
 * over the leading ASCII run before decoding or encoding the remainder character by character.
 * Direct writes go through getBuffer and then releaseBuffer, which sets the new length.
 */
#include "od/OdString.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <vector>

#include "od/OdAlloc.h"
#include "od/OdError.h"

namespace {
// The shared empty buffer is never freed; its count is pinned far from zero.
OdString::Data* emptyData() noexcept {
  // Laid out like Data: the count, the length, the capacity and a one-character terminated buffer.
  static struct {
    std::atomic<int> refs{1 << 30};
    int length = 0;
    int capacity = 0;
    OdChar chars[1] = {0};
  } s_empty;
  return reinterpret_cast<OdString::Data*>(&s_empty);
}

int lengthOf(const OdChar* s) noexcept { return s ? static_cast<int>(std::wcslen(s)) : 0; }

void appendUtf8(std::string& out, char32_t c) {
  // Values past U+10FFFF and lone surrogates are written as U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
// The length of the leading ASCII run of `p`, eight bytes at a time.
size_t asciiPrefix(const unsigned char* p, size_t length) noexcept {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes without needing p to be aligned.
    std::memcpy(&word, p + i, 8);
    // The mask tests the top bit of every byte, so any byte of 0x80 or above ends the fast loop.
    if (word & 0x8080808080808080ull) break;
  }
  while (i < length && p[i] < 0x80) ++i;
  return i;
}

// The same for wide characters, eight at a time.
int asciiPrefix(const OdChar* c, int n) noexcept {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint32_t any = 0;
    // ORing the eight values lets a single comparison detect whether any of them is 0x80 or above.
    for (int k = 0; k < 8; ++k) any |= static_cast<std::uint32_t>(c[i + k]);
    if (any >= 0x80) break;
  }
  while (i < n && static_cast<std::uint32_t>(c[i]) < 0x80) ++i;
  return i;
}
}  // namespace

OdString::Data* OdString::allocate(int capacity) {
  // Rejects a negative capacity and any capacity whose byte size would come near the int limit.
  if (capacity < 0 ||
      static_cast<size_t>(capacity) > (std::numeric_limits<int>::max() / sizeof(OdChar)) - 64)
    throw std::bad_alloc();
  void* mem = odrxAlloc(sizeof(Data) + sizeof(OdChar) * static_cast<size_t>(capacity));
  Data* d = static_cast<Data*>(mem);
  // The memory comes from malloc, so the atomic must be constructed in place; the count starts at
  // 1 for the single owner.
  new (&d->refs) std::atomic<int>(1);
  d->length = 0;
  d->capacity = capacity;
  d->chars[0] = 0;
  return d;
}

void OdString::releaseData(Data* d) noexcept {
  // The shared empty block is never counted down or freed.
  if (d == emptyData()) return;
  // acq_rel lets the last owner see every other holder's writes before it frees the block.
  if (d->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) odrxFree(d);
}

OdString::OdString() noexcept : m_data(emptyData()) {}
OdString::OdString(const OdChar* s) : m_data(emptyData()) { assign(s, lengthOf(s)); }
OdString::OdString(const OdChar* s, int length) : m_data(emptyData()) {
  // A negative length means measure up to the terminator, and a null pointer gives the empty
  // string.
  assign(s, s ? (length < 0 ? lengthOf(s) : length) : 0);
}
OdString::OdString(OdChar ch, int count) : m_data(emptyData()) {
  // A non-positive count leaves the shared empty block in place.
  if (count <= 0) return;
  m_data = allocate(count);
  for (int i = 0; i < count; ++i) m_data->chars[i] = ch;
  m_data->chars[count] = 0;
  m_data->length = count;
}
OdString::OdString(const char* utf8) : m_data(emptyData()) {
  if (utf8) *this = fromUtf8(utf8, std::strlen(utf8));
}
OdString::OdString(const std::wstring& s) : m_data(emptyData()) {
  if (s.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 8)) throw std::bad_alloc();
  assign(s.data(), static_cast<int>(s.size()));
}
OdString::OdString(const OdString& other) noexcept : m_data(other.m_data) {
  // relaxed is enough because the new reference is taken from one that is already live.
  if (m_data != emptyData()) m_data->refs.fetch_add(1, std::memory_order_relaxed);
}
// The moved-from string is left pointing at the shared empty block, not at null.
OdString::OdString(OdString&& other) noexcept : m_data(other.m_data) { other.m_data = emptyData(); }
OdString::~OdString() { releaseData(m_data); }

OdString& OdString::operator=(const OdString& other) noexcept {
  // When both already share one block there is nothing to do; this also covers self-assignment.
  if (m_data != other.m_data) {
    if (other.m_data != emptyData()) other.m_data->refs.fetch_add(1, std::memory_order_relaxed);
    releaseData(m_data);
    m_data = other.m_data;
  }
  return *this;
}
OdString& OdString::operator=(OdString&& other) noexcept {
  if (this != &other) {
    releaseData(m_data);
    m_data = other.m_data;
    other.m_data = emptyData();
  }
  return *this;
}
OdString& OdString::operator=(const OdChar* s) {
  // Copying first keeps this working when s points into this string's own buffer.
  OdString tmp(s);
  return *this = std::move(tmp);
}

void OdString::assign(const OdChar* s, int length) {
  // A length of zero or less releases the block and returns to the shared empty one.
  if (length <= 0) {
    releaseData(m_data);
    m_data = emptyData();
    return;
  }
  // The new block is filled before the old one is released, so s may point into the old block.
  Data* d = allocate(length);
  std::wmemcpy(d->chars, s, static_cast<size_t>(length));
  d->chars[length] = 0;
  d->length = length;
  releaseData(m_data);
  m_data = d;
}

void OdString::makeUnique(int minCapacity) {
  // Returns early only for a sole owner with enough room; the empty block has capacity 0, so it is
  // always copied.
  if (m_data != emptyData() && m_data->refs.load(std::memory_order_acquire) == 1 &&
      m_data->capacity >= minCapacity)
    return;
  // The capacity is at least the current length and never below 8; for example, makeUnique(3) on a
  // shared "ab" allocates 8.
  int cap = minCapacity;
  if (m_data->length > cap) cap = m_data->length;
  if (cap < 8) cap = 8;
  Data* d = allocate(cap);
  // The +1 copies the terminator as well.
  std::wmemcpy(d->chars, m_data->chars, static_cast<size_t>(m_data->length) + 1);
  d->length = m_data->length;
  releaseData(m_data);
  m_data = d;
}

OdString OdString::fromUtf8(const char* s, size_t length) {
  if (length == 0) return OdString();
  // Inputs longer than a quarter billion bytes are refused before the int conversion below.
  if (length > static_cast<size_t>(std::numeric_limits<int>::max() / 8)) throw std::bad_alloc();
  // Never more characters than bytes: decode straight into the string's own buffer.
  Data* d = allocate(static_cast<int>(length));
  OdString result(d);
  OdChar* out = d->chars;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  // Nearly all text is ASCII: its leading run is widened in a loop the compiler vectorizes.
  size_t i = asciiPrefix(p, length);
  for (size_t k = 0; k < i; ++k) out[k] = static_cast<OdChar>(p[k]);
  out += i;
  while (i < length) {
    unsigned char c = p[i];
    if (c < 0x80) {
      *out++ = static_cast<OdChar>(c);
      ++i;
      continue;
    }
    char32_t cp;
    int extra;
    // A lead byte of 110xxxxx starts a two-byte form, 1110xxxx a three-byte form and 11110xxx a
    // four-byte form; the low bits start the code point.
    if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      *out++ = L'\xFFFD';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of the input, or broken by a byte that is not 10xxxxxx, is
      // invalid.
      if (i + k >= length || (p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Reject truncated, overlong and surrogate encodings.
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      *out++ = L'\xFFFD';
      // Only one byte is consumed, so the bytes that follow are examined again. For example, C0 80
      // decodes to 0, below kMin[1] = 0x80; the C0 gives U+FFFD, then the 80 is a stray byte and
      // gives a second one.
      ++i;
      continue;
    }
    *out++ = static_cast<OdChar>(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  *out = 0;
  // The real character count; the capacity stays at the byte count, which is never smaller.
  d->length = static_cast<int>(out - d->chars);
  return result;
}

std::string OdString::toUtf8() const {
  std::string out;
  toUtf8(out);
  return out;
}

void OdString::toUtf8(std::string& out) const {
  const int n = getLength();
  const OdChar* c = m_data->chars;
  const int ascii = asciiPrefix(c, n);
  // The ASCII run is copied directly, byte for byte.
  out.resize(static_cast<size_t>(ascii));
  char* to = &out[0];
  for (int i = 0; i < ascii; ++i) to[i] = static_cast<char>(c[i]);
  if (ascii == n) return;
  // Every remaining character needs at least one byte, so reserving first avoids regrowing the
  // string on each append.
  out.reserve(static_cast<size_t>(n) + 8);
  for (int i = ascii; i < n; ++i) appendUtf8(out, static_cast<char32_t>(c[i]));
}

OdChar OdString::getAt(int index) const {
  if (index < 0 || index >= getLength()) throw OdError(eInvalidInput, L"string index out of range");
  return m_data->chars[index];
}
void OdString::setAt(int index, OdChar ch) {
  if (index < 0 || index >= getLength()) throw OdError(eInvalidInput, L"string index out of range");
  // The write is preceded by unsharing, so copies made earlier keep the old character.
  makeUnique(getLength());
  m_data->chars[index] = ch;
}

// A null argument compares as the empty string.
int OdString::compare(const OdChar* s) const noexcept { return std::wcscmp(c_str(), s ? s : L""); }
int OdString::compare(const OdString& s) const noexcept {
  // Strings that share a block are equal without scanning.
  if (m_data == s.m_data) return 0;
  int n = getLength() < s.getLength() ? getLength() : s.getLength();
  int r = std::wmemcmp(c_str(), s.c_str(), static_cast<size_t>(n));
  if (r) return r;
  // When the common prefix matches, the shorter string sorts first; for example, "ab" against
  // "abc" gives -1.
  return getLength() < s.getLength() ? -1 : (getLength() > s.getLength() ? 1 : 0);
}
int OdString::iCompare(const OdChar* s) const noexcept {
  const OdChar* a = c_str();
  const OdChar* b = s ? s : L"";
  for (;; ++a, ++b) {
    // Characters are compared after towlower, and the loop stops after both reach the terminator.
    wint_t ca = std::towlower(static_cast<wint_t>(*a)), cb = std::towlower(static_cast<wint_t>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!*a) return 0;
  }
}

OdString& OdString::operator+=(const OdString& s) {
  if (s.isEmpty()) return *this;
  // Appending to an empty string shares s's block instead of copying it.
  if (isEmpty()) return *this = s;
  const OdString keep(s);  // s may be *this
  int n = getLength() + keep.getLength();
  // The capacity at least doubles. For example, "abc" += "d" gives n = 4 and a capacity of 6, so
  // the next few appends fit without a new allocation.
  makeUnique(n < 2 * getLength() ? 2 * getLength() : n);
  // The +1 copies s's terminator as well.
  std::wmemcpy(m_data->chars + m_data->length, keep.c_str(),
               static_cast<size_t>(keep.getLength()) + 1);
  m_data->length = n;
  return *this;
}
OdString& OdString::operator+=(const OdChar* s) { return *this += OdString(s); }
OdString& OdString::operator+=(OdChar ch) {
  OdChar buf[2] = {ch, 0};
  return *this += OdString(buf, 1);
}

OdString OdString::mid(int first, int count) const {
  if (first < 0) first = 0;
  // A negative start is clamped to 0, and a start at or past the end gives the empty string.
  if (first >= getLength()) return OdString();
  int avail = getLength() - first;
  if (count < 0 || count > avail) count = avail;
  // A request for the whole string shares the block.
  if (first == 0 && count == getLength()) return *this;
  return OdString(c_str() + first, count);
}
// A negative count means nothing here, whereas in mid it means the rest of the string.
OdString OdString::left(int count) const { return mid(0, count < 0 ? 0 : count); }
OdString OdString::right(int count) const {
  if (count <= 0) return OdString();
  if (count >= getLength()) return *this;
  // Takes the tail that starts count characters before the end.
  return mid(getLength() - count);
}
int OdString::find(OdChar ch, int start) const noexcept {
  for (int i = start < 0 ? 0 : start; i < getLength(); ++i)
    if (m_data->chars[i] == ch) return i;
  return -1;
}
int OdString::find(const OdChar* s, int start) const noexcept {
  // A start equal to the length is allowed and searches the empty tail.
  if (!s || start < 0 || start > getLength()) return -1;
  const OdChar* hit = std::wcsstr(c_str() + start, s);
  return hit ? static_cast<int>(hit - c_str()) : -1;
}
int OdString::reverseFind(OdChar ch) const noexcept {
  for (int i = getLength() - 1; i >= 0; --i)
    if (m_data->chars[i] == ch) return i;
  return -1;
}

OdString& OdString::makeUpper() {
  if (isEmpty()) return *this;
  makeUnique(getLength());
  for (int i = 0; i < getLength(); ++i)
    m_data->chars[i] = static_cast<OdChar>(std::towupper(static_cast<wint_t>(m_data->chars[i])));
  return *this;
}
OdString& OdString::makeLower() {
  if (isEmpty()) return *this;
  makeUnique(getLength());
  for (int i = 0; i < getLength(); ++i)
    m_data->chars[i] = static_cast<OdChar>(std::towlower(static_cast<wint_t>(m_data->chars[i])));
  return *this;
}
OdString& OdString::trimLeft() {
  int i = 0;
  while (i < getLength() && std::iswspace(static_cast<wint_t>(m_data->chars[i]))) ++i;
  // mid copies the characters, so the result owns a new block.
  if (i) *this = mid(i);
  return *this;
}
OdString& OdString::trimRight() {
  int n = getLength();
  while (n > 0 && std::iswspace(static_cast<wint_t>(m_data->chars[n - 1]))) --n;
  if (n != getLength()) *this = left(n);
  return *this;
}
int OdString::replace(const OdChar* from, const OdChar* to) {
  int fromLen = lengthOf(from);
  if (fromLen == 0) return 0;
  std::wstring out;
  int count = 0, pos = 0;
  // Matches do not overlap because the search resumes after each one; for example, "aaa" with "aa"
  // counts 1. Tracing "aXbX" with X replaced by YY gives "a"+"YY"+"b"+"YY", count 2.
  for (int hit; (hit = find(from, pos)) >= 0; pos = hit + fromLen, ++count) {
    out.append(c_str() + pos, static_cast<size_t>(hit - pos));
    // A null replacement deletes each match.
    if (to) out.append(to);
  }
  // The string is rebuilt only when something matched, so a miss leaves the block untouched.
  if (count) {
    out.append(c_str() + pos);
    *this = OdString(out);
  }
  return count;
}

OdString& OdString::format(const OdChar* fmt, ...) {
  std::vector<OdChar> buf(256);
  for (;;) {
    va_list args;
    // The va_list is restarted on every attempt because each vswprintf call consumes it.
    va_start(args, fmt);
    int n = std::vswprintf(buf.data(), buf.size(), fmt ? fmt : L"", args);
    va_end(args);
    // Success requires the output plus its terminator to fit in the buffer.
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
      assign(buf.data(), n);
      return *this;
    }
    // vswprintf reports -1 both for a small buffer and for a bad format: stop growing at 64M.
    if (buf.size() >= (64u << 20)) throw OdError(eInvalidInput, L"format failed");
    // Growth runs 256, 1K, 4K and so on up to 64M characters, about nine retries before the error
    // is thrown.
    buf.resize(buf.size() * 4);
  }
}

OdChar* OdString::getBuffer(int minLength) {
  // Unshares the block and guarantees room for at least minLength and the current length.
  makeUnique(minLength < getLength() ? getLength() : minLength);
  return m_data->chars;
}
void OdString::releaseBuffer(int newLength) {
  if (m_data == emptyData()) return;
  // A negative length measures up to the terminator the caller wrote.
  if (newLength < 0) newLength = static_cast<int>(std::wcslen(m_data->chars));
  // Lengths past the capacity are clamped to the capacity.
  if (newLength > m_data->capacity) newLength = m_data->capacity;
  m_data->length = newLength;
  m_data->chars[newLength] = 0;
  // A zero length frees the block and returns to the shared empty one.
  if (newLength == 0) *this = OdString();
}

OdString operator+(const OdString& a, const OdString& b) {
  // Starts as a copy of a, so an empty b returns a's block without copying.
  OdString r(a);
  r += b;
  return r;
}
OdString operator+(const OdString& a, const OdChar* b) { return a + OdString(b); }
OdString operator+(const OdChar* a, const OdString& b) { return OdString(a) + b; }
