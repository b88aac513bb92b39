// DynamicProperty: where values are stored, defaults per requested type, type mismatches,
// value definitions and their context, writes that are refused, and every value type through
// a save and reopen of the drawing.
#include <gtest/gtest.h>

#include "../../src/library/InterfaceImpls.h"
#include "DynamicPropertyFixture.h"
#include "ol_db/DynamicPropertyContext.h"

namespace {

using dyntest::DynamicPropertyTest;
using ol_db::DynamicProperty;
using ol_db::PropertyKey;
using orvilib::PropertyType;

TEST_F(DynamicPropertyTest, ValuesAreStoredUnderTheKeyString) {
  struct Case {
    const wchar_t* ns;
    const wchar_t* name;
    const wchar_t* stored;
  };
  const Case cases[] = {
      {L"Acme", L"Rating", L"Rating~Acme"},  // with its definition
      {L"Acme", L"Loose", L"Loose~Acme"},    // no definition: the value's own type
      {L"", L"Loose", L"Loose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored);
    DynamicProperty p = property(c.name, c.ns);
    EXPECT_EQ(p.keyString(), OdString(c.stored));
    ASSERT_EQ(p.setValue(45), DynamicProperty::Ok);
    ASSERT_TRUE(stored(c.stored));
    int back = 0;
    EXPECT_TRUE(stored(c.stored)->get(back));
    EXPECT_EQ(back, 45);
  }
}

TEST_F(DynamicPropertyTest, NothingStoredReadsTheDefaultOfTheDefinitionsType) {
  // Rating int32 (30), Width double (12.5), Coated bool (none), Note text ("n/a"), Spot
  // point (no default accessor), Floors int16 (7 through the int default).
  int i = -1;
  EXPECT_EQ(property(L"Rating").getValue(i), DynamicProperty::Ok);
  EXPECT_EQ(i, 30);
  short s = -1;
  EXPECT_EQ(property(L"Floors").getValue(s), DynamicProperty::Ok);
  EXPECT_EQ(s, 7);
  double d = -1;
  EXPECT_EQ(property(L"Width").getValue(d), DynamicProperty::Ok);
  EXPECT_EQ(d, 12.5);
  OdString text;
  EXPECT_EQ(property(L"Note").getValue(text), DynamicProperty::Ok);
  EXPECT_EQ(text, OdString(L"n/a"));

  // No default: NoValue, the output emptied.
  bool b = true;
  EXPECT_EQ(property(L"Coated").getValue(b), DynamicProperty::NoValue);
  EXPECT_FALSE(b);
  OdGePoint3d pt(1, 2, 3);
  EXPECT_EQ(property(L"Spot").getValue(pt), DynamicProperty::NoValue);
  EXPECT_EQ(pt, OdGePoint3d());

  // Another type than the definition's: TypeMismatch, the output as it was.
  double asDouble = 7.5;
  EXPECT_EQ(property(L"Rating").getValue(asDouble), DynamicProperty::TypeMismatch);
  EXPECT_EQ(asDouble, 7.5);
  int asInt = 9;
  EXPECT_EQ(property(L"Width").getValue(asInt), DynamicProperty::TypeMismatch);
  EXPECT_EQ(asInt, 9);

  // No definition and nothing stored.
  int none = 5;
  EXPECT_EQ(property(L"Nothing").getValue(none), DynamicProperty::NotAvailable);
  EXPECT_EQ(none, 0);
  EXPECT_FALSE(property(L"Nothing").exists());
  EXPECT_TRUE(property(L"Rating").exists());
  EXPECT_FALSE(property(L"Rating").isSet());
}

// A library made by other means than an import may hold a whole-number default that its
// type cannot hold: it is no default, not another number.
TEST_F(DynamicPropertyTest, ADefaultTheTypeCannotHoldIsNoDefault) {
  const struct {
    const wchar_t* name;
    int element;
    int value;
    bool kept;
  } cases[] = {
      {L"Int8 high", PropertyType::kInt8, 300, false},  // would read as 44
      {L"Int8 low", PropertyType::kInt8, -129, false},  // would read as 127
      {L"Int8 edge", PropertyType::kInt8, -128, true},
      {L"UInt8 negative", PropertyType::kUInt8, -1, false},  // would read as 255
      {L"UInt8 edge", PropertyType::kUInt8, 255, true},
      {L"UInt16 high", PropertyType::kUInt16, 65536, false},
      {L"UInt32 negative", PropertyType::kUInt32, -1, false},
      {L"UInt64 negative", PropertyType::kUInt64, -5, false},  // would read as 2^64 - 5
      {L"Int64 negative", PropertyType::kInt64, -5, true},
  };
  for (const auto& c : cases)
    fire->append_property_definition(c.name, PropertyType::single(c.element))
        ->set_default_value<int>(c.value);
  fire = lib->save(fire);
  ilib = ol_db::ILibrary::create(ol_db::Library::get(lib));
  for (const auto& c : cases) {
    SCOPED_TRACE(OdString(c.name).toUtf8());
    long long shown = 0;
    DynamicProperty::Result r = DynamicProperty::TypeMismatch;
    // Read as the value type of the definition's element.
    auto read = [&](auto v) {
      r = property(c.name).getValue(v);
      shown = static_cast<long long>(v);
    };
    switch (c.element) {
      case PropertyType::kInt8: read(static_cast<signed char>(0)); break;
      case PropertyType::kUInt8: read(static_cast<unsigned char>(0)); break;
      case PropertyType::kUInt16: read(static_cast<unsigned short>(0)); break;
      case PropertyType::kUInt32: read(0u); break;
      case PropertyType::kUInt64: read(0ull); break;
      default: read(0ll);
    }
    EXPECT_EQ(r, c.kept ? DynamicProperty::Ok : DynamicProperty::NoValue);
    EXPECT_EQ(shown, c.kept ? c.value : 0);
  }
}

// The domain library's idea of a type entities can hold is the property store's.
TEST(PropertyTypeTest, ValidTypesAreTheStoresValueTypes) {
  int valid = 0;
  for (int s = -1; s <= 4; ++s)
    for (int e = -1; e <= 20; ++e)
      for (int v = -1; v <= 20; ++v) {
        const bool domain = PropertyType(s, e, v).isValid();
        EXPECT_EQ(domain, DbPropertyType(s, e, v).isValid()) << s << "," << e << "," << v;
        valid += domain ? 1 : 0;
      }
  EXPECT_EQ(valid, 95);
}

TEST_F(DynamicPropertyTest, StoredValuesAreReadInTheirOwnTypeOnly) {
  DynamicProperty loose = property(L"Loose");
  ASSERT_EQ(loose.setValue(2.5), DynamicProperty::Ok);
  double d = 0;
  EXPECT_EQ(loose.getValue(d), DynamicProperty::Ok);
  EXPECT_EQ(d, 2.5);
  EXPECT_TRUE(loose.isSet());
  EXPECT_EQ(loose.type(), DbPropertyType::get<double>());
  int i = 4;
  EXPECT_EQ(loose.getValue(i), DynamicProperty::TypeMismatch);
  EXPECT_EQ(i, 0);  // the store refused: the output is emptied
  EXPECT_EQ(loose.setValue(3), DynamicProperty::TypeMismatch);
  EXPECT_TRUE(loose.resetValue());
  EXPECT_FALSE(loose.resetValue());
  EXPECT_EQ(loose.getValue(d), DynamicProperty::NotAvailable);
}

TEST_F(DynamicPropertyTest, AStoredValueOfAnotherTypeIsCastToTheDefinitionsOnce) {
  // Stored as a double by a property that has no definition, then read as the int32 the
  // definition says: the store converts 45.0 on the first access that may change the line.
  ASSERT_EQ(DynamicProperty(nullptr, line, PropertyKey(L"Acme", L"Rating"), false, OdString())
                .setValue(45.0),
            DynamicProperty::Ok);
  line->downgradeOpen();
  DynamicProperty reader = property(L"Rating");
  int i = 0;
  EXPECT_EQ(reader.getValue(i), DynamicProperty::TypeMismatch);  // open for read: not cast
  EXPECT_EQ(stored(L"Rating~Acme")->type(), DbPropertyType::get<double>());
  line->upgradeOpen();
  EXPECT_EQ(reader.getValue(i), DynamicProperty::Ok);
  EXPECT_EQ(i, 45);
  EXPECT_EQ(stored(L"Rating~Acme")->type(), DbPropertyType::get<int>());
}

TEST_F(DynamicPropertyTest, ValueDefinitionsComputeOnlyInAContextThatNamesAnEntity) {
  DynamicProperty area = property(L"Area");
  ASSERT_TRUE(area.valueDefinition());
  EXPECT_FALSE(area.propertyDefinition());
  double d = 1.5;
  EXPECT_EQ(area.getValue(d), DynamicProperty::TypeMismatch);  // no context
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(area.getValue(d, line.get()), DynamicProperty::TypeMismatch);  // not a context
  const auto noEntity = ol_db::DynamicPropertyContext::createObject(nullptr, -1);
  EXPECT_EQ(area.getValue(d, noEntity.get()), DynamicProperty::TypeMismatch);
  EXPECT_EQ(d, 1.5);
  const auto context =
      ol_db::DynamicPropertyContext::createObject(static_cast<const OdDbEntity*>(line.get()), 0);
  int wrongType = 3;
  EXPECT_EQ(area.getValue(wrongType, context.get()), DynamicProperty::TypeMismatch);
  EXPECT_EQ(wrongType, 3);
  // The definition computes nothing here: its answer, the output emptied.
  EXPECT_EQ(area.getValue(d, context.get()), DynamicProperty::TypeMismatch);
  EXPECT_EQ(d, 0.0);

  // A value stored under its key is never read back for it.
  EXPECT_EQ(area.setValue(8.0), DynamicProperty::Ok);
  EXPECT_TRUE(stored(L"Area~Acme"));
  EXPECT_EQ(area.getValue(d, context.get()), DynamicProperty::TypeMismatch);
}

// A definition that takes no negative integers.
class PositiveOnly final
    : public ol_db::AbstractDefinitionImpl<ol_db::IPropertyDefinition, orvilib::PropertyDefinition,
                                           ol_db::ObjectTypeWrapper::PropertyDefinition> {
 public:
  using AbstractDefinitionImpl::AbstractDefinitionImpl;
  using IPropertyDefinition::acceptsValue;
  bool acceptsValue(const int& v) const override { return v >= 0; }
  const OdString& typeSpec() const override { return m_obj->type_spec(); }
  bool hasValueList() const override { return false; }
  const std::vector<OdString>* valueList() const override { return nullptr; }
  bool defaultValue(bool&) const override { return false; }
  bool defaultValue(int&) const override { return false; }
  bool defaultValue(double&) const override { return false; }
  bool defaultValue(OdString&) const override { return false; }
  void setTypeSpec(const OdString&) override {}
};

TEST_F(DynamicPropertyTest, RefusedWritesChangeNothingAndMarkNothingModified) {
  const auto rating = fire->property_definitions().front();
  const auto positive = std::make_shared<PositiveOnly>(rating.get());
  // A line opened afresh, so that "modified" says what the write did.
  line.release();
  struct Case {
    const char* what;
    std::function<DynamicProperty::Result(const OdDbObjectPtr&)> write;
    DynamicProperty::Result expected;
  };
  const Case cases[] = {
      {"refused by the definition",
       [&](const OdDbObjectPtr& l) { return DynamicProperty(l, positive, nullptr).setValue(-1); },
       DynamicProperty::InvalidValue},
      {"another type than the definition's",
       [&](const OdDbObjectPtr& l) {
         return DynamicProperty(ilib, l, PropertyKey(L"Acme", L"Rating"), true, OdString())
             .setValue(1.5);
       },
       DynamicProperty::TypeMismatch},
      {"another type than the stored value's",
       [&](const OdDbObjectPtr& l) {
         return DynamicProperty(nullptr, l, PropertyKey(L"Acme", L"Kept"), false, OdString())
             .setValue(OdString(L"x"));
       },
       DynamicProperty::TypeMismatch},
  };
  {
    const OdDbObjectPtr l = drawing.line();
    ASSERT_EQ(
        DynamicProperty(nullptr, l, PropertyKey(L"Acme", L"Kept"), false, OdString()).setValue(1.0),
        DynamicProperty::Ok);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OdDbObjectPtr l = drawing.line();
    EXPECT_EQ(c.write(l), c.expected);
    EXPECT_FALSE(l->isModified());
  }
  line = drawing.line();
  EXPECT_FALSE(stored(L"Rating~Acme"));
  double kept = 0;
  EXPECT_TRUE(stored(L"Kept~Acme")->get(kept));
  EXPECT_EQ(kept, 1.0);
  EXPECT_EQ(DynamicProperty(line, positive, nullptr).setValue(5), DynamicProperty::Ok);

  // No store: an entity in no drawing.
  const OdDbObjectPtr loose = OdDbLine::createObject();
  DynamicProperty p(ilib, loose, PropertyKey(L"Acme", L"Rating"), true, OdString());
  EXPECT_EQ(p.setValue(3), DynamicProperty::NotAvailable);
  EXPECT_FALSE(p.resetValue());
}

TEST_F(DynamicPropertyTest, AnObjectKeyNamesADefinitionByIdOrNothing) {
  const auto rating = fire->property_definitions().front();
  const auto area = fire->value_definitions().front();
  using ol_db::ObjectKey;
  using ol_db::ObjectTypeWrapper;
  DynamicProperty byId(ilib, line, ObjectKey(ObjectTypeWrapper::PropertyDefinition, rating->id()));
  EXPECT_EQ(byId.propertyKey(), PropertyKey(L"Acme", L"Rating"));
  EXPECT_TRUE(byId.propertyDefinition());
  EXPECT_FALSE(byId.propertySet());
  DynamicProperty value(ilib, line, ObjectKey(ObjectTypeWrapper::ValueDefinition, area->id()));
  EXPECT_EQ(value.propertyKey(), PropertyKey(L"Acme", L"Area"));
  EXPECT_EQ(value.abstractDefinition(),
            std::static_pointer_cast<ol_db::IAbstractDefinition>(value.valueDefinition()));
  for (const ObjectKey& key : {ObjectKey(ObjectTypeWrapper::PropertySet, fire->id()),
                               ObjectKey(ObjectTypeWrapper::PropertyDefinition, 987654)}) {
    DynamicProperty none(ilib, line, key);
    EXPECT_EQ(none.propertyKey(), PropertyKey());
    EXPECT_FALSE(none.abstractDefinition());
  }
}

TEST_F(DynamicPropertyTest, LookupIgnoresTheLetterCaseOfNames) {
  DynamicProperty p = property(L"RATING", L"acme");
  ASSERT_TRUE(p.propertyDefinition());
  EXPECT_EQ(p.propertyDefinition()->name(), OdString(L"Rating"));
  EXPECT_TRUE(p.propertySet());
  // The key stays as given: it names the stored value.
  EXPECT_EQ(p.keyString(), OdString(L"RATING~acme"));
}

// ---- Every value type, stored and read back after the drawing was saved and reopened.

template <class T>
void roundTrip(tdxtest::Drawing& drawing, int index, std::vector<std::string>& failures) {
  const OdString name = OdString::fromUtf8("Value" + std::to_string(index));
  const T value = tdxtest::Sample<T>::make(drawing.db.get());
  {
    const OdDbObjectPtr line = drawing.line();
    if (DynamicProperty(nullptr, line, PropertyKey(L"RoundTrip", name), false, OdString())
            .setValue(value) != DynamicProperty::Ok)
      failures.push_back(name.toUtf8() + ": not stored");
  }
  (void)value;
}

template <class T>
void checkBack(const tdxtest::Drawing& reopened, int index, std::vector<std::string>& failures) {
  const OdString name = OdString::fromUtf8("Value" + std::to_string(index));
  const T expected = tdxtest::Sample<T>::make(reopened.db.get());
  T back{};
  const OdDbObjectPtr line = reopened.line(OdDb::kForRead);
  if (DynamicProperty(nullptr, line, PropertyKey(L"RoundTrip", name), false, OdString())
              .getValue(back) != DynamicProperty::Ok ||
      !tdxtest::sameValue(back, expected))
    failures.push_back(name.toUtf8() + ": not read back");
}

template <class... Ts>
std::vector<std::string> roundTripAll(tdx::DbTypeList<Ts...>) {
  tdxtest::Drawing drawing = tdxtest::Drawing::make();
  std::vector<std::string> failures;
  int i = 0;
  (roundTrip<Ts>(drawing, i++, failures), ...);
  const tdxtest::Drawing reopened = drawing.reopen();
  i = 0;
  (checkBack<Ts>(reopened, i++, failures), ...);
  return failures;
}

TEST(DynamicPropertyValueTypesTest, EveryValueTypeSurvivesASaveAndReopen) {
  EXPECT_EQ(roundTripAll(ol_db::DynamicValueTypes()), std::vector<std::string>());
}

}  // namespace
