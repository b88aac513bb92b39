#pragma once
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "od/OdError.h"

// Allocation policies of OdArray. Storage is a std::vector either way; the policy is part of
// the type so that arrays declared with different allocators stay distinct types.
template <class T>
class OdObjectsAllocator {};  // constructs and destroys elements (default)
template <class T>
class OdMemoryAllocator {};  // plain bytes, for trivially copyable T
template <class T>
class OdClrMemAllocator {};  // as OdMemoryAllocator; new elements are zero
#define OD_ARRAY_HAS_ALLOCATORS 1

// The SDK's dynamic array. Indexed access through at()/getAt()/setAt() is checked (OdError
// eInvalidInput out of range); operator[] is unchecked like std::vector's.
template <class T, class A = OdObjectsAllocator<T>>
class OdArray {
 public:
  typedef unsigned int size_type;
  typedef typename std::vector<T>::iterator iterator;
  typedef typename std::vector<T>::const_iterator const_iterator;
  // const T& for every T but bool, whose elements are packed and read by value.
  typedef typename std::vector<T>::const_reference const_reference;

  OdArray() = default;
  explicit OdArray(size_type physicalLength) { m_v.reserve(physicalLength); }
  OdArray(std::initializer_list<T> init) : m_v(init) {}

  size_type size() const { return static_cast<size_type>(m_v.size()); }
  size_type length() const { return size(); }
  size_type logicalLength() const { return size(); }
  bool isEmpty() const { return m_v.empty(); }
  bool empty() const { return m_v.empty(); }

  T& operator[](size_type i) { return m_v[i]; }
  const_reference operator[](size_type i) const { return m_v[i]; }
  T& at(size_type i) {
    check(i);
    return m_v[i];
  }
  const_reference at(size_type i) const {
    check(i);
    return m_v[i];
  }
  const_reference getAt(size_type i) const { return at(i); }
  OdArray& setAt(size_type i, const T& v) {
    at(i) = v;
    return *this;
  }
  T& first() { return at(0); }
  T& last() {
    check(size() - 1);
    return m_v.back();
  }
  const_reference first() const { return at(0); }
  const_reference last() const {
    check(size() - 1);
    return m_v.back();
  }

  size_type append(const T& v) {
    m_v.push_back(v);
    return size() - 1;
  }
  void push_back(const T& v) { m_v.push_back(v); }
  OdArray& append(const OdArray& other) {
    m_v.insert(m_v.end(), other.m_v.begin(), other.m_v.end());
    return *this;
  }
  OdArray& insertAt(size_type i, const T& v) {
    if (i > size()) throw OdError(eInvalidInput, L"array index out of range");
    m_v.insert(m_v.begin() + i, v);
    return *this;
  }
  OdArray& removeAt(size_type i) {
    check(i);
    m_v.erase(m_v.begin() + i);
    return *this;
  }
  OdArray& removeLast() {
    check(size() - 1);
    m_v.pop_back();
    return *this;
  }
  void clear() { m_v.clear(); }
  OdArray& setLogicalLength(size_type n) {
    m_v.resize(n);
    return *this;
  }
  void resize(size_type n) { m_v.resize(n); }
  void resize(size_type n, const T& v) { m_v.resize(n, v); }
  void reserve(size_type n) { m_v.reserve(n); }

  bool contains(const T& v, size_type start = 0) const {
    size_type i;
    return find(v, i, start);
  }
  bool find(const T& v, size_type& found, size_type start = 0) const {
    for (size_type i = start; i < size(); ++i)
      if (m_v[i] == v) {
        found = i;
        return true;
      }
    return false;
  }
  bool remove(const T& v) {
    size_type i;
    if (!find(v, i)) return false;
    removeAt(i);
    return true;
  }

  T* asArrayPtr() { return m_v.data(); }
  const T* asArrayPtr() const { return m_v.data(); }
  const T* getPtr() const { return m_v.data(); }
  iterator begin() { return m_v.begin(); }
  iterator end() { return m_v.end(); }
  const_iterator begin() const { return m_v.begin(); }
  const_iterator end() const { return m_v.end(); }

  bool operator==(const OdArray& o) const { return m_v == o.m_v; }
  bool operator!=(const OdArray& o) const { return m_v != o.m_v; }

 private:
  void check(size_type i) const {
    if (i >= size()) throw OdError(eInvalidInput, L"array index out of range");
  }
  std::vector<T> m_v;
};
