#pragma once
// Export macro of the palette framework: everything other modules call is marked with it.
#define OA_API __attribute__((visibility("default")))

// Framework objects are handed out as ZrSmartPtr<const T>. Counting a const object is still
// counting: these overloads let a pointer to const add and release its reference.
#define OA_CONST_COUNTED(ClassName)                               \
 public:                                                          \
  using OdRxObject::addRef;                                       \
  using OdRxObject::release;                                      \
  void addRef() const { const_cast<ClassName*>(this)->addRef(); } \
  void release() const { const_cast<ClassName*>(this)->release(); }
