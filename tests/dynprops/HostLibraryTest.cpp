// A library interface a host implements over its own store, not the module's wrapper: the
// module finds no wrapper behind it, stores nothing through it, and the dynamic properties
// of an entity take their definitions and attributes from what it lists.
#include <string>
#include <utility>
#include <vector>

#include "DynamicPropertyFixture.h"
#include "ol_db/DynamicProperties.h"

namespace dyntest {
namespace {

using namespace ol_db;

// One attribute set of the host's own, for lines, in namespace Acme.
class HostAttributeSet : public IAttributeSet {
 public:
  explicit HostAttributeSet(std::vector<std::shared_ptr<IPropertyDefinition>> attributes)
      : m_attributes(std::move(attributes)) {}
  unsigned int id() const override { return 7; }
  bool visible() const override { return true; }
  bool hasLabel() const override { return false; }
  const OdString& label() const override { return m_name; }
  const OdString& namespaceName() const override { return m_namespace; }
  const OdString& name() const override { return m_name; }
  OdString displayName() const override { return m_name; }
  OdArray<OdString> entityTypes() const override { return OdArray<OdString>{lineClass()}; }
  std::shared_ptr<IPropertyNamespace> propertyNamespace() const override { return nullptr; }
  orvilib::Object* object() const override { return nullptr; }
  bool perInstance() const override { return false; }
  std::vector<std::shared_ptr<IPropertyDefinition>> attributes() const override {
    return m_attributes;
  }
  void setVisible(bool) override {}

 private:
  const OdString m_namespace = L"Acme", m_name = L"Codes";
  std::vector<std::shared_ptr<IPropertyDefinition>> m_attributes;
};

// Lists the sets and the attribute set it is given for lines, finds definitions among them by
// id, and keeps nothing: writes do nothing, lookups of anything else answer empty.
class HostLibrary : public ILibrary {
 public:
  HostLibrary(PropertySets sets, AttributeSets attributeSets)
      : m_sets(std::move(sets)), m_attributeSets(std::move(attributeSets)) {}

  void propertySets(PropertySets&, const std::shared_ptr<IPropertyNamespace>&) const override {}
  void propertySets(PropertySets& out, const OdRxClass* cls, const OdString&) const override {
    if (cls == OdDbLine::desc()) out.insert(out.end(), m_sets.begin(), m_sets.end());
  }
  void propertySets(PropertySets& out, const OdRxClass* cls, const OdArray<OdString>&,
                    const OdString& filter) const override {
    propertySets(out, cls, filter);
  }
  void attributeSets(AttributeSets&, std::shared_ptr<IPropertyNamespace>) const override {}
  void attributeSets(AttributeSets& out, const OdRxClass* cls) const override {
    if (cls == OdDbLine::desc())
      out.insert(out.end(), m_attributeSets.begin(), m_attributeSets.end());
  }
  void attributeSets(AttributeSets&, const OdString&) const override {}
  void usedPropertyNamespaces(PropertyNamespaces&) const override {}
  void propertyNamespaces(PropertyNamespaces&) const override {}
  std::shared_ptr<IPropertySet> propertySet(const OdString&, unsigned int) const override {
    return nullptr;
  }
  std::shared_ptr<IPropertySet> propertySet(unsigned int) const override { return nullptr; }
  std::shared_ptr<IPropertySet> propertySet(unsigned int) override { return nullptr; }
  std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int) const override {
    return nullptr;
  }
  std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int) override { return nullptr; }
  std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) const override {
    for (const auto& set : m_sets)
      for (const auto& def : set->propertyDefinitions())
        if (def->id() == id) return def;
    return nullptr;
  }
  std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) override {
    return std::as_const(*this).propertyDefinition(id);
  }
  std::shared_ptr<IValueDefinition> valueDefinition(unsigned int) const override { return nullptr; }
  std::shared_ptr<IValueDefinition> valueDefinition(unsigned int) override { return nullptr; }
  OdString uniqueSetName(const std::shared_ptr<IPropertyNamespace>&,
                         const OdString& name) const override {
    return name;
  }
  OdString uniquePropertyDefinitionName(const std::shared_ptr<IPropertyNamespace>&,
                                        const OdString& name) const override {
    return name;
  }
  OdString uniqueValueDefinitionName(const std::shared_ptr<IPropertyNamespace>&,
                                     const OdString& name) const override {
    return name;
  }
  std::shared_ptr<IUnit> defaultUnit(const OdString&) const override { return nullptr; }
  void add(const std::shared_ptr<IAttributeSet>&) override {}
  void add(const std::shared_ptr<IPropertyNamespace>&) override {}
  void add(const std::shared_ptr<IPropertySet>&) override {}
  void add(const std::shared_ptr<IValueDefinition>&) override {}
  void add(const std::shared_ptr<IPropertyDefinition>&) override {}
  void update(const std::shared_ptr<IAttributeSet>&) override {}
  void update(const std::shared_ptr<IPropertyNamespace>&) override {}
  void update(const std::shared_ptr<IPropertySet>&) override {}
  void update(const std::shared_ptr<IValueDefinition>&) override {}
  void update(const std::shared_ptr<IPropertyDefinition>&) override {}
  void reload() override {}
  RemoveResult remove(const std::shared_ptr<IAttributeSet>&) override { return orvilib::kRefused; }
  RemoveResult remove(const std::shared_ptr<IValueDefinition>&) override {
    return orvilib::kNotFound;
  }
  RemoveResult remove(const std::shared_ptr<IPropertyDefinition>&) override {
    return orvilib::kNotFound;
  }
  void remove(const std::set<ObjectKey>&, std::map<ObjectKey, RemoveResult>&) override {}
  std::shared_ptr<IPropertySet> createPropertySet(const std::shared_ptr<IPropertyNamespace>&,
                                                  const OdString&) override {
    return nullptr;
  }
  unsigned int importFromXml(const OdString&, bool, const OdDbDatabase*) override { return 0; }
  void exportToXml(const OdString&, unsigned int) override {}
  void fileFilter(OdString& out) const override { out = L"Host|host"; }

 private:
  PropertySets m_sets;
  AttributeSets m_attributeSets;
};

class HostLibraryTest : public DynamicPropertyTest {
 protected:
  void SetUp() override {
    DynamicPropertyTest::SetUp();
    // The attribute: a definition of a set that applies to no entity of the library.
    SetPtr codes = orvilib::PropertySet::create(acme, L"Hidden");
    codes->append_property_definition(L"Code", PropertyType::single(PropertyType::kString));
    codes = lib->save(codes);
    host = std::make_shared<HostLibrary>(
        ILibrary::PropertySets{IPropertySet::create(fire.get())},
        ILibrary::AttributeSets{
            std::make_shared<HostAttributeSet>(std::vector<std::shared_ptr<IPropertyDefinition>>{
                IPropertyDefinition::create(codes->property_definitions().front().get())})});
  }
  std::shared_ptr<ILibrary> host;
};

TEST_F(HostLibraryTest, TheModuleFindsNoWrapperBehindIt) {
  EXPECT_FALSE(host->library<Library>());
  EXPECT_EQ(ilib->library<Library>(), wrapper);  // the module's own, for contrast

  // A set asked to store itself into the host's library: nothing is stored, nothing raised.
  const std::shared_ptr<IPropertySet> set = IPropertySet::create(fire.get());
  const std::size_t before = fire->property_definitions().size();
  set->appendPropertyDefinition(L"Added",
                                ol_db::PropertyType::Single(ol_db::PropertyType::kDouble));
  set->save(host);
  EXPECT_EQ(lib->get<orvilib::PropertySet>(fire->id())->property_definitions().size(), before);
  set->save(ilib);  // through the module's own it is
  EXPECT_EQ(lib->get<orvilib::PropertySet>(fire->id())->property_definitions().size(), before + 1);
}

TEST_F(HostLibraryTest, DynamicPropertiesTakeWhatItLists) {
  // A definition of one of its sets: default, value and type as through the module's library.
  DynamicProperty rating(host, line, PropertyKey(L"Acme", L"Rating"), true, OdString());
  ASSERT_TRUE(rating.propertyDefinition());
  EXPECT_EQ(rating.propertyDefinition()->name(), OdString(L"Rating"));
  int value = 0;
  EXPECT_EQ(rating.getValue(value), DynamicProperty::Ok);
  EXPECT_EQ(value, 30);
  EXPECT_EQ(rating.setValue(45), DynamicProperty::Ok);
  EXPECT_EQ(rating.setValue(4.5), DynamicProperty::TypeMismatch);
  EXPECT_TRUE(stored(L"Rating~Acme"));

  // By id, through its lookup.
  const unsigned int id = fire->property_definitions().front()->id();
  DynamicProperty byId(host, line, ObjectKey(ObjectTypeWrapper::PropertyDefinition, id));
  EXPECT_EQ(byId.propertyKey(), PropertyKey(L"Acme", L"Rating"));

  // Its attribute: found before any definition, of its type, with nothing to read yet.
  DynamicProperty code(host, line, PropertyKey(L"Acme", L"CODE"), true, OdString());
  ASSERT_TRUE(code.attribute());
  EXPECT_TRUE(code.attributeSet());
  EXPECT_FALSE(code.propertyDefinition());
  EXPECT_TRUE(code.exists());
  EXPECT_EQ(code.type(), DbPropertyType::get<OdString>());
  OdString text;
  EXPECT_EQ(code.getValue(text), DynamicProperty::NotAvailable);

  // All of them: the attribute, then the set's definitions; a stored value under the
  // attribute's key is covered by it, one under no key the host lists comes last.
  ASSERT_EQ(DynamicProperty(host, line, PropertyKey(L"Acme", L"Code"), false, OdString())
                .setValue(OdString(L"C-1")),
            DynamicProperty::Ok);
  ASSERT_EQ(
      DynamicProperty(host, line, PropertyKey(L"Acme", L"Loose"), false, OdString()).setValue(1),
      DynamicProperty::Ok);
  std::vector<std::string> keys;
  for (const DynamicProperty& p : DynamicProperties(host, line, false))
    keys.push_back(p.keyString().toUtf8());
  EXPECT_EQ(keys, (std::vector<std::string>{"Code~Acme", "Rating~Acme", "Width~Acme", "Coated~Acme",
                                            "Note~Acme", "Spot~Acme", "Floors~Acme", "Area~Acme",
                                            "Loose~Acme"}));
}

}  // namespace
}  // namespace dyntest
