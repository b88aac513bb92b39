/*
 * Checks the runtime class registry. It covers the errors of registering SdkTestRecord twice or
 * unregistering it when unknown, that SDK classes appear under their names with their parents and
 * create instances of themselves, and how smart pointers cast across classes and count references.
 */
#include <gtest/gtest.h>

#include "TestRecord.h"
#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"

namespace {
// Runs f and returns the code of the OdError it throws, or eOk if it returns normally. Other
// exceptions pass through.
OdResult codeOf(void (*f)()) {
  try {
    f();
  } catch (const OdError& e) {
    return e.code();
  }
  return eOk;
}
}  // namespace

TEST(RxClassTest, RegisteringTwiceOrUnregisteringUnknownRaises) {
  SdkTestRecordRegistration reg;
  // reg has already registered the class, so a second rxInit raises.
  EXPECT_EQ(codeOf([] { SdkTestRecord::rxInit(); }), eDuplicateRxClass);  // 314
  EXPECT_EQ(odrxClassDictionary()->getAt(L"SdkTestRecord"), SdkTestRecord::desc());
  // Unregistered by hand here. The registration object's destructor then finds g_pDesc null and
  // skips its own rxUninit.
  SdkTestRecord::rxUninit();
  EXPECT_FALSE(odrxClassDictionary()->has(L"SdkTestRecord"));
  EXPECT_EQ(codeOf([] { SdkTestRecord::rxUninit(); }), eUnregisteredClass);  // 255
  // Creating an object needs the class registered.
  EXPECT_EQ(codeOf([] { SdkTestRecord::createObject(); }), eUnregisteredClass);
}

TEST(RxClassTest, SdkClassesRegisterOnFirstUseAndCreateThroughTheDictionary) {
  OdDbLine::desc();
  struct Case {
    const wchar_t* name;
    const OdRxClass* parent;
  } cases[] = {{L"OdDbLine", OdDbEntity::desc()},
               {L"OdDbCircle", OdDbEntity::desc()},
               {L"OdDbPolyline", OdDbEntity::desc()},
               {L"OdDbDictionary", OdDbObject::desc()}};
  OdDbDatabasePtr db = OdDbDatabase::createObject();  // registers every SDK class
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.name).toUtf8());
    OdRxClass* cls = odrxClassDictionary()->getAt(c.name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->myParent(), c.parent);
    OdRxObjectPtr obj = cls->create();
    ASSERT_FALSE(obj.isNull());
    EXPECT_EQ(obj->isA(), cls);
  }
}

TEST(RxClassTest, SmartPointerCastToAnotherClassRaises) {
  OdRxObjectPtr line = OdDbLine::createObject();
  // Constructing a typed pointer from an object of another class raises, while cast returns null
  // instead.
  EXPECT_THROW({ OdDbCirclePtr c(line); }, OdError_NotThatKindOfClass);
  EXPECT_TRUE(OdDbCircle::cast(line.get()).isNull());
  OdDbEntityPtr asEntity(line);
  EXPECT_EQ(asEntity.get(), static_cast<OdRxObject*>(line.get()));
  // A const pointer holds and releases its reference like any other.
  long before = line->numRefs();
  {
    OdSmartPtr<const OdDbLine> c(OdDbLine::cast(line.get()));
    EXPECT_EQ(line->numRefs(), before + 1);
  }
  EXPECT_EQ(line->numRefs(), before);
}
