/*
 * Tests the property framework behind the palette. It covers how definitions validate values and
 * build qualified names from namespaces, and how categories, enumerations and yes/no texts are
 * offered as attributes. It also checks how a source lists definitions together with their
 * children and finds them by GUID or qualified name, and how a source manager keeps sources keyed
 * by GUID in the order they were added. The test doubles override only what a definition or source
 * must supply, so every other behaviour checked here is the framework's default. Each GUID is
 * derived from a name, so tests can refer to a definition or source by its name alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "oa/PropType.h"
#include "oa/PropertyAttribute.h"
#include "oa/PropertyCategory.h"
#include "oa/PropertyDefinition.h"
#include "oa/PropertyNamespace.h"
#include "oa/PropertyOptions.h"
#include "oa/PropertySource.h"
#include "zrutils/UUID.h"

using tdx::PropertyValue;

namespace {

// Builds a name-based UUID in the URL namespace. Equal names give equal UUIDs, which is how the
// doubles and the lookups below agree on identity without storing any GUID.
ut::UUID guidOf(const char* name) { return ut::UUID::generate(ut::UUID::s_cURLNameSpace, name); }

// Wraps a new namespace in a pointer to const; a null parent makes a top-level namespace.
ZrSmartPtr<const oa::PropertyNamespace> makeNamespace(
    const ZrSmartPtr<const oa::PropertyNamespace>& parent, const OdString& name) {
  return ZrSmartPtr<const oa::PropertyNamespace>(
      ZrRxObjectImpl<oa::PropertyNamespaceImpl>::create(parent, name));
}

// A definition that overrides only what a definition must say; children on request.
class TestDefinition : public oa::PropertyDefinition {
 public:
  // The GUID, global name and local name all come from `name`, so two definitions with one name
  // share a GUID.
  TestDefinition(const char* name, const oa::PropType* type,
                 ZrSmartPtr<const oa::PropertyNamespace> ns, bool readOnly = false)
      : m_name(name), m_type(type), m_ns(ns), m_readOnly(readOnly) {}
  ut::UUID getGUID() const override { return guidOf(m_name.toUtf8().c_str()); }
  OdString getGlobalName() const override { return m_name; }
  OdString getLocalName() const override { return m_name; }
  ZrSmartPtr<const oa::PropertyNamespace> getNamespace() const override { return m_ns; }
  const oa::PropType* getType() const override { return m_type; }
  // Read-only when built so, or when the framework's default rule says so for this object.
  bool isReadOnly(const OdRxObject* object) const override {
    return m_readOnly || oa::PropertyDefinition::isReadOnly(object);
  }
  bool getValue(PropertyValue&, const OdRxObject*) const override { return false; }
  bool setValue(OdRxObject*, const PropertyValue&) const override { return false; }
  // Returns false when there are no children. Otherwise it appends them and records the caller's
  // option flags, so a test can check that a source passes its options down when it walks
  // children.
  bool getChildren(List& out, const OdRxObject*,
                   const oa::PropertyOptions::Object& options) const override {
    if (m_children.empty()) return false;
    lastOptions = options.flags();
    out.insert(out.end(), m_children.begin(), m_children.end());
    return true;
  }

  // Public so that tests can attach children after creation.
  List m_children;
  // Mutable because getChildren is const; it stays 0 until children are listed.
  mutable OdUInt32 lastOptions = 0;

 private:
  OdString m_name;
  const oa::PropType* m_type;
  ZrSmartPtr<const oa::PropertyNamespace> m_ns;
  bool m_readOnly;
};

// With the defaults, the definition is real-valued, has no namespace and is writable.
ZrSmartPtr<TestDefinition> makeDefinition(const char* name,
                                          const oa::PropType* type = oa::PropType::Real::getType(),
                                          ZrSmartPtr<const oa::PropertyNamespace> ns = nullptr,
                                          bool readOnly = false) {
  return ZrRxObjectImpl<TestDefinition>::create(name, type, ns, readOnly);
}

// Default validation accepts a value whose kind fits the type. An unsigned type takes a signed
// integer, but an integer type refuses an unsigned one. An enumeration takes integers or text but
// not reals, and an empty real is accepted.
TEST(PropertyDefinitionTest, DefaultValidationByKindFlagsAndReadOnly) {
  PropertyValue varies(2.0);
  // The same real as the accepted case but flagged kVaries, so the flag alone is what makes it
  // invalid.
  varies.setFlags(PropertyValue::kVaries);
  struct Case {
    const char* what;
    const oa::PropType* type;
    PropertyValue value;
    bool valid;
  } cases[] = {
      {"real", oa::PropType::Real::getType(), PropertyValue(2.0), true},
      {"empty real clears", oa::PropType::Real::getType(), PropertyValue(PropertyValue::kReal),
       true},
      {"text for real", oa::PropType::Real::getType(), PropertyValue(L"2"), false},
      {"varies", oa::PropType::Real::getType(), varies, false},
      {"text", oa::PropType::String::getType(), PropertyValue(L"x"), true},
      {"boolean", oa::PropType::Boolean::getType(), PropertyValue(true), true},
      {"integer for unsigned", oa::PropType::Unsigned::getType(), PropertyValue(3), true},
      {"unsigned for integer", oa::PropType::Integer::getType(), PropertyValue(3u), false},
      {"integer choice", oa::PropType::Enumeration::getType(), PropertyValue(-1), true},
      {"text choice", oa::PropType::Enumeration::getType(), PropertyValue(L"Wall"), true},
      {"real choice", oa::PropType::Enumeration::getType(), PropertyValue(1.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(makeDefinition("P", c.type)->validateValue(c.value, nullptr), c.valid);
    // A read-only definition refuses every value, including those accepted above.
    EXPECT_FALSE(makeDefinition("P", c.type, nullptr, true)->validateValue(c.value, nullptr));
  }
}

// Each kind has one type object, and its kind() equals its index here, so this array and `names`
// must follow the order of the Kind enumeration. The inner loop checks that no two kinds share an
// address.
TEST(PropTypeTest, OneObjectPerKind) {
  const oa::PropType* all[] = {
      oa::PropType::String::getType(),   oa::PropType::Real::getType(),
      oa::PropType::Boolean::getType(),  oa::PropType::Integer::getType(),
      oa::PropType::Unsigned::getType(), oa::PropType::Enumeration::getType()};
  const OdChar* names[] = {L"String", L"Real", L"Boolean", L"Integer", L"Unsigned", L"Enumeration"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(all[i]);
    EXPECT_EQ(all[i]->kind(), static_cast<oa::PropType::Kind>(i));
    EXPECT_EQ(OdString(all[i]->name()), OdString(names[i]));
    for (int j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]);
  }
  // Repeated calls return one pointer, so types can be compared by address.
  EXPECT_EQ(oa::PropType::Real::getType(), oa::PropType::Real::getType());
}

// A namespace's qualified name joins its chain with dots: Orvilib, then Custom, gives
// Orvilib.Custom. A definition's qualified name pairs that with its own name, printed with a colon
// as Orvilib.Custom:MaterialWidth. With no namespace only the name prints, and a different
// namespace makes two qualified names unequal.
TEST(PropertyNamespaceTest, ParentNameAndQualifiedName) {
  auto orvilib = makeNamespace(nullptr, L"Orvilib");
  auto custom = makeNamespace(orvilib, L"Custom");
  EXPECT_FALSE(orvilib->parent());
  EXPECT_EQ(custom->parent(), orvilib);
  EXPECT_EQ(custom->name(), OdString(L"Custom"));
  EXPECT_EQ(custom->localName(), OdString(L"Custom"));
  EXPECT_EQ(custom->qualifiedName(), OdString(L"Orvilib.Custom"));

  auto def = makeDefinition("MaterialWidth", oa::PropType::String::getType(), custom);
  const oa::PropertyQualifiedName q = def->qualifiedName();
  EXPECT_EQ(q, oa::PropertyQualifiedName(L"Orvilib.Custom", L"MaterialWidth"));
  EXPECT_EQ(q.toString(), OdString(L"Orvilib.Custom:MaterialWidth"));
  EXPECT_EQ(makeDefinition("Bare")->qualifiedName().toString(), OdString(L"Bare"));
  EXPECT_NE(q, oa::PropertyQualifiedName(L"Orvilib", L"MaterialWidth"));
}

// A category reports back the GUID, global and local names, weight and parent it was created with.
// An attribute made from it reports that category and the default property weight, and it is a
// kind of CategoryAttribute and PropertyAttribute but not of EnumerationAttribute.
TEST(CategoryTest, CategoryAndItsAttributeReportWhatTheyWereMadeWith) {
  auto parent = ZrRxObjectImpl<oa::PropertyCategoryImpl>::create(guidOf("parent"), L"Top", L"Oben",
                                                                 5, nullptr);
  auto cat = ZrRxObjectImpl<oa::PropertyCategoryImpl>::create(guidOf("cat"), L"Physical Material",
                                                              L"Physisches Material", 0, parent);
  EXPECT_EQ(cat->getGUID(), guidOf("cat"));
  EXPECT_EQ(cat->getGlobalName(), OdString(L"Physical Material"));
  EXPECT_EQ(cat->getLocalName(), OdString(L"Physisches Material"));
  EXPECT_EQ(cat->getWeight(), 0);
  EXPECT_EQ(cat->getParent().get(), parent.get());

  auto attr = ZrRxObjectImpl<oa::CategoryAttributeImpl>::create(
      ZrSmartPtr<const oa::PropertyCategory>(cat));
  EXPECT_EQ(attr->getWeight(), oa::CategoryAttribute::s_cDefaultPropertyWeight);
  EXPECT_EQ(attr->getCategory().get(), cat.get());
  EXPECT_TRUE(attr->isKindOf(oa::CategoryAttribute::desc()));
  EXPECT_TRUE(attr->isKindOf(oa::PropertyAttribute::desc()));
  EXPECT_FALSE(attr->isKindOf(oa::EnumerationAttribute::desc()));
}

// A definition offering its own category attribute, held by value.
class CategorisedDefinition : public TestDefinition {
 public:
  // The member attribute is built with this definition as its owner, which is what lets it keep
  // the definition alive in the test below.
  explicit CategorisedDefinition(const ZrSmartPtr<const oa::PropertyCategory>& category)
      : TestDefinition("Name", oa::PropType::String::getType(), nullptr),
        m_category(this, category) {}
  ZrSmartPtr<const oa::PropertyAttribute> getAttribute(const OdRxClass* cls,
                                                       const OdRxObject* object,
                                                       const OdRxObject* context) const override {
    // Hands out the member itself, not a new attribute; every other attribute class goes to the
    // framework's default.
    if (cls == oa::CategoryAttribute::desc())
      return ZrSmartPtr<const oa::PropertyAttribute>(&m_category);
    return oa::PropertyDefinition::getAttribute(cls, object, context);
  }

 private:
  oa::OwnedAttribute<oa::CategoryAttributeImpl> m_category;
};

// The attribute is taken inside the scope and used after the definition's own pointer has gone, so
// the attribute must hold a reference to its owner.
TEST(CategoryTest, AttributeHeldByValueKeepsItsDefinitionAlive) {
  auto cat = ZrRxObjectImpl<oa::PropertyCategoryImpl>::create(guidOf("cat"), L"Composition",
                                                              L"Composition", 0, nullptr);
  ZrSmartPtr<const oa::PropertyAttribute> attr;
  {
    auto def =
        ZrRxObjectImpl<CategorisedDefinition>::create(ZrSmartPtr<const oa::PropertyCategory>(cat));
    attr = def->getAttribute(oa::CategoryAttribute::desc(), nullptr, nullptr);
    // Two references: the local pointer and the one taken through the attribute now held in attr.
    EXPECT_EQ(def->numRefs(), 2);
    // Asked for another attribute class, the framework's default gives nothing here.
    EXPECT_FALSE(def->getAttribute(oa::EnumerationAttribute::desc(), nullptr, nullptr));
  }
  ASSERT_TRUE(attr);  // the definition lives on through the attribute (ASan would object otherwise)
  ASSERT_TRUE(attr->isKindOf(oa::CategoryAttribute::desc()));
  // static_cast only after isKindOf has confirmed the class.
  const auto* category = static_cast<const oa::CategoryAttribute*>(attr.get());
  EXPECT_EQ(category->getCategory().get(), cat.get());
  EXPECT_EQ(category->getWeight(), oa::CategoryAttribute::s_cDefaultPropertyWeight);
}

// createObject keeps the order of its list and drops a repeated label, here the second Roof. Later
// inserts refuse any label already present and land in sorted order after the created items:
// Curtain, Bridge and Deck, inserted in that order, read Bridge, Curtain, Deck. findValue and
// findLabel look items up in either direction, and at() with an index past the end throws OdError.
TEST(EnumerationAttributeTest, CreatedOrderThenSortedInserts) {
  auto e = oa::EnumerationAttribute::createObject({{L"Wall", PropertyValue(L"Wall")},
                                                   {L"Roof", PropertyValue(L"Roof")},
                                                   {L"Slab", PropertyValue(L"Slab")},
                                                   {L"Roof", PropertyValue(L"again")}});
  ASSERT_EQ(e->size(), 3u) << "a repeated label is left out";
  EXPECT_TRUE(e->insert(L"Curtain", PropertyValue(L"Curtain")));
  EXPECT_TRUE(e->insert(L"Bridge", PropertyValue(L"Bridge")));
  EXPECT_TRUE(e->insert(L"Deck", PropertyValue(L"Deck")));
  EXPECT_FALSE(e->insert(L"Slab", PropertyValue(L"other")));
  EXPECT_FALSE(e->insert(L"Deck", PropertyValue(L"other")));
  std::vector<OdString> labels;
  for (const auto& item : *e) labels.push_back(item.label);
  EXPECT_EQ(labels,
            (std::vector<OdString>{L"Wall", L"Roof", L"Slab", L"Bridge", L"Curtain", L"Deck"}));

  PropertyValue v;
  ASSERT_TRUE(e->findValue(L"Slab", v));
  EXPECT_EQ(v, PropertyValue(L"Slab"));
  OdString label;
  ASSERT_TRUE(e->findLabel(PropertyValue(L"Deck"), label));
  EXPECT_EQ(label, OdString(L"Deck"));
  // No item has the value 7, so the lookup fails.
  EXPECT_FALSE(e->findLabel(PropertyValue(7), label));
  EXPECT_THROW(e->at(6), OdError);
  EXPECT_EQ(e->at(0).label, OdString(L"Wall"));

  // Integer values work too: -1 finds the label None.
  auto pattern = oa::EnumerationAttribute::createObject({{L"None", PropertyValue(-1)},
                                                         {L"User defined", PropertyValue(0)},
                                                         {L"Predefined", PropertyValue(1)}});
  ASSERT_TRUE(pattern->findLabel(PropertyValue(-1), label));
  EXPECT_EQ(label, OdString(L"None"));
}

// getYesNo returns one shared object on each call, with the texts Yes and No; createObject makes a
// separate attribute with the texts it is given.
TEST(BooleanValueAttributeTest, YesNoIsShared) {
  auto a = oa::BooleanValueAttribute::getYesNo();
  auto b = oa::BooleanValueAttribute::getYesNo();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->text(true), OdString(L"Yes"));
  EXPECT_EQ(a->text(false), OdString(L"No"));
  auto own = oa::BooleanValueAttribute::createObject(L"On", L"Off");
  EXPECT_EQ(own->trueText(), OdString(L"On"));
  EXPECT_NE(own.get(), a.get());
}

// A default Object wants both static and dynamic properties. Built from kDynamic alone, its flag
// word is 2 and it wants dynamic ones only.
TEST(PropertyOptionsTest, FlagWord) {
  oa::PropertyOptions::Object all;
  EXPECT_TRUE(all.wantsStatic());
  EXPECT_TRUE(all.wantsDynamic());
  oa::PropertyOptions::Object dynamicOnly(oa::PropertyOptions::Object::kDynamic);
  EXPECT_EQ(dynamicOnly.flags(), 2u);
  EXPECT_FALSE(dynamicOnly.wantsStatic());
  EXPECT_TRUE(dynamicOnly.wantsDynamic());
}

// A source with a fixed top-level list that it gives only for a non-null object, which is why
// every lookup below passes a real object. Its GUID comes from its name, so two sources with one
// name share a GUID.
class TestSource : public oa::PropertySource {
 public:
  TestSource(const char* name, List top) : m_name(name), m_top(std::move(top)) {}
  ut::UUID getGUID() const override { return guidOf(m_name.toUtf8().c_str()); }
  OdString getName() const override { return m_name; }
  void getPropertyDefinitions(List& out, const OdRxObject* object,
                              const oa::PropertyOptions::Object&) const override {
    if (object) out.insert(out.end(), m_top.begin(), m_top.end());
  }
  using oa::PropertySource::getPropertyDefinitions;

 private:
  OdString m_name;
  List m_top;
};

// Overrides only what a definition must say: the rest is the framework's.
class MinimalDefinition : public oa::PropertyDefinition {
 public:
  ut::UUID getGUID() const override { return guidOf("Minimal"); }
  OdString getGlobalName() const override { return L"Minimal"; }
  OdString getLocalName() const override { return L"Minimal"; }
  ZrSmartPtr<const oa::PropertyNamespace> getNamespace() const override { return nullptr; }
  const oa::PropType* getType() const override { return oa::PropType::Real::getType(); }
  // Reads and writes m_value. setValue returns what value.get returns, so a value that does not
  // read as a double is not taken.
  bool getValue(PropertyValue& value, const OdRxObject*) const override {
    value = PropertyValue(m_value);
    return true;
  }
  bool setValue(OdRxObject*, const PropertyValue& value) const override {
    return value.get(m_value);
  }
  // Mutable because setValue is const.
  mutable double m_value = 0.0;
};

// What the palette does with such a definition (the custom-value definitions of the module
// are of this kind): a writable, top-level property with no details, shown for any object
// and for none without one.
TEST(PropertyDefinitionTest, AMinimalDefinitionIsAPlainWritableTopLevelProperty) {
  const auto minimal = ZrRxObjectImpl<MinimalDefinition>::create();
  // Any non-null object will do, since the source lists its definitions for every such object.
  OdRxObjectPtr object = OdRxObjectPtr(ZrRxObjectImpl<ZrRxObject>::create().get());
  auto source = ZrRxObjectImpl<TestSource>::create(
      "src", oa::PropertySource::List{oa::PropertyDefinition::Ptr(minimal)});
  oa::PropertySource::List all;
  // The full listing walks children as well, so one entry shows that the default definition has
  // none.
  source->getAllPropertyDefinitions(all, object.get(), oa::PropertyOptions::Object());
  ASSERT_EQ(all.size(), 1u) << "no children are listed";
  EXPECT_FALSE(all[0]->getParent());
  EXPECT_TRUE(all[0]->isApplicable(object.get()));
  EXPECT_FALSE(all[0]->isApplicable(nullptr));
  // Writable: a fitting value passes validation and is taken.
  EXPECT_TRUE(all[0]->validateValue(PropertyValue(2.5), object.get()));
  EXPECT_TRUE(all[0]->setValue(object.get(), PropertyValue(2.5)));
  EXPECT_EQ(minimal->m_value, 2.5);
  // Nothing besides: no category to group it, no description to show.
  EXPECT_FALSE(all[0]->getAttribute(oa::CategoryAttribute::desc(), object.get(), nullptr));
  EXPECT_TRUE(all[0]->description().isEmpty());
}

// The listing is depth-first: each definition comes before its children, and they come before the
// next top-level one, so the grandchild CutPatternDetail precedes Name. Lookups by GUID or by
// qualified name search the whole tree, and a qualified name must match both the namespace and the
// name.
TEST(PropertySourceTest, DefaultListingAndLookupsWalkChildren) {
  auto ns = makeNamespace(nullptr, L"Orvilib");
  auto pattern = makeDefinition("CutPatternType", oa::PropType::Enumeration::getType(), ns);
  auto scale = makeDefinition("CutPatternScale", oa::PropType::Real::getType(), ns);
  auto detail = makeDefinition("CutPatternDetail", oa::PropType::Real::getType(), ns);
  scale->m_children.push_back(oa::PropertyDefinition::Ptr(detail));
  pattern->m_children.push_back(oa::PropertyDefinition::Ptr(scale));
  auto name = makeDefinition("Name", oa::PropType::String::getType(), ns);
  auto source = ZrRxObjectImpl<TestSource>::create(
      "src", oa::PropertySource::List{oa::PropertyDefinition::Ptr(pattern),
                                      oa::PropertyDefinition::Ptr(name)});
  OdRxObjectPtr object = OdRxObjectPtr(ZrRxObjectImpl<ZrRxObject>::create().get());

  oa::PropertySource::List all;
  const oa::PropertyOptions::Object staticOnly(oa::PropertyOptions::Object::kStatic);
  source->getAllPropertyDefinitions(all, object.get(), staticOnly);
  std::vector<OdString> names;
  for (const auto& d : all) names.push_back(d->getGlobalName());
  EXPECT_EQ(names, (std::vector<OdString>{L"CutPatternType", L"CutPatternScale",
                                          L"CutPatternDetail", L"Name"}));
  EXPECT_EQ(pattern->lastOptions, staticOnly.flags())
      << "children are asked with the caller's options";

  EXPECT_EQ(source->getPropertyDefinition(guidOf("CutPatternDetail"), object.get()).get(),
            detail.get());
  EXPECT_EQ(
      source->getPropertyDefinition(oa::PropertyQualifiedName(L"Orvilib", L"Name"), object.get())
          .get(),
      name.get());
  EXPECT_FALSE(
      source->getPropertyDefinition(oa::PropertyQualifiedName(L"Other", L"Name"), object.get()));
  EXPECT_FALSE(source->getPropertyDefinition(guidOf("Missing"), object.get()));
  // No class listing by default, so class lookups find nothing.
  oa::PropertySource::List byClass;
  source->getPropertyDefinitions(byClass, ZrRxObject::desc(), oa::PropertyOptions::Object());
  EXPECT_TRUE(byClass.empty());
  EXPECT_FALSE(source->getPropertyDefinition(guidOf("Name"), ZrRxObject::desc()));
}

// The manager keeps sources in the order added and refuses null and any GUID it already holds.
// sameGuid is named "static", so its GUID equals a's and adding it fails. Removing by GUID
// succeeds once and then fails.
TEST(PropertySourceManagerTest, KeepsSourcesInTheOrderAdded) {
  oa::PropertySourceManager manager(L"ORVILIB", guidOf("manager"));
  EXPECT_EQ(manager.getName(), OdString(L"ORVILIB"));
  EXPECT_EQ(manager.getGUID(), guidOf("manager"));
  EXPECT_EQ(manager.begin(), manager.end());

  ZrSmartPtr<oa::PropertySource> a =
      ZrRxObjectImpl<TestSource>::create("static", oa::PropertySource::List{});
  ZrSmartPtr<oa::PropertySource> b =
      ZrRxObjectImpl<TestSource>::create("dynamic", oa::PropertySource::List{});
  ZrSmartPtr<oa::PropertySource> sameGuid =
      ZrRxObjectImpl<TestSource>::create("static", oa::PropertySource::List{});
  EXPECT_TRUE(manager.add(b));
  EXPECT_TRUE(manager.add(a));
  EXPECT_FALSE(manager.add(sameGuid));
  EXPECT_FALSE(manager.add(nullptr));
  std::vector<OdString> order;
  for (const auto& s : manager) order.push_back(s->getName());
  EXPECT_EQ(order, (std::vector<OdString>{L"dynamic", L"static"}));
  EXPECT_EQ(manager.find(guidOf("static")).get(), a.get());

  EXPECT_TRUE(manager.remove(guidOf("dynamic")));
  EXPECT_FALSE(manager.remove(guidOf("dynamic")));
  EXPECT_EQ(manager.count(), 1u);
  EXPECT_EQ(manager.begin()->get(), a.get());
}

}  // namespace
