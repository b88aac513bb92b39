// DynamicProperties: the four groups and their order, covered keys, duplicates, the set and
// namespace selections, reset and purge; and the context object of value definitions.
#include <gtest/gtest.h>

#include "DynamicPropertyFixture.h"
#include "ol_db/DynamicProperties.h"
#include "ol_db/DynamicPropertyContext.h"

namespace {

using ol_db::DynamicProperties;
using ol_db::DynamicProperty;
using ol_db::PropertyKey;

class DynamicPropertiesTest : public dyntest::DynamicPropertyTest {
 protected:
  void SetUp() override {
    DynamicPropertyTest::SetUp();
    // A second set of Acme sharing Rating, with a definition of its own; a set of another
    // namespace; a per-instance set.
    SetPtr more = orvilib::PropertySet::create(acme, L"More");
    more->insert_entity_type(lineClass());
    more->append_definition(
        ZrSmartPtr<orvilib::AbstractDefinition>(fire->property_definitions().front().get()));
    more->append_property_definition(L"Grade",
                                     orvilib::PropertyType::single(orvilib::PropertyType::kString));
    lib->save(more);
    other = saveNamespace(lib, L"Other");
    saveSet(lib, other, L"Thermal", {lineClass()}, {L"U"});
    saveSet(lib, acme, L"Attached", {lineClass()}, {L"Tag"}, true);
    wrapper->reload();
  }

  void store(const wchar_t* key, double value, bool mapped = false) {
    auto p = std::make_shared<DbPropertyContainer<double>>(value);
    p->setMapped(mapped);
    ASSERT_TRUE(DbProperties::get(line.get())->setProperty(key, p));
  }
  static std::vector<std::string> keys(const DynamicProperties& props) {
    std::vector<std::string> out;
    for (const DynamicProperty& p : props) out.push_back(p.keyString().toUtf8());
    return out;
  }

  NsPtr other;
};

const std::vector<std::string> kDefinitions = {
    "Rating~Acme", "Width~Acme",  "Coated~Acme", "Note~Acme",
    "Spot~Acme",   "Floors~Acme", "Area~Acme",  // Fire
    "Grade~Acme",                               // More
    "U~Other",                                  // Thermal
};

TEST_F(DynamicPropertiesTest, FourGroupsInOrderWithCoveredKeysLeftOut) {
  store(L"Mapped~Acme", 1, true);
  store(L"rating~Acme", 2);  // covers Rating~Acme: the name differs in case only
  store(L"Rating~ACME", 3);  // the namespace differs in case: not covered
  store(L"Extra~Acme", 4);
  store(L"Width~Acme", 5);  // the definition's own value

  std::vector<std::string> expected = {"Mapped~Acme"};
  expected.insert(expected.end(), kDefinitions.begin(), kDefinitions.end());
  expected.insert(expected.end(), {"Extra~Acme", "Rating~ACME"});  // the store's order
  const DynamicProperties props(ilib, line, false);
  EXPECT_EQ(keys(props), expected);
  // Stored-only values get their definitions by lookup, names without regard to case.
  EXPECT_TRUE(std::prev(props.end())->propertyDefinition());
  EXPECT_TRUE(props.isAnySet());
}

TEST_F(DynamicPropertiesTest, SelectionsAndDuplicates) {
  store(L"Extra~Acme", 4);
  store(L"Mapped~Acme", 1, true);

  std::vector<std::string> all = {"Mapped~Acme"};
  all.insert(all.end(),
             {"Rating~Acme", "Width~Acme", "Coated~Acme", "Note~Acme", "Spot~Acme", "Floors~Acme",
              "Area~Acme", "Rating~Acme", "Grade~Acme", "U~Other", "Extra~Acme"});
  EXPECT_EQ(keys(DynamicProperties(ilib, line, true)), all);  // Rating once per set
  EXPECT_EQ(keys(DynamicProperties(ilib, line, OdString())), all);

  // A set or a namespace given: no stored values at all.
  ol_db::ILibrary::PropertySets sets;
  ilib->propertySets(sets, OdDbLine::desc(), OdString());
  ASSERT_EQ(sets[1]->name(), OdString(L"More"));
  EXPECT_EQ(keys(DynamicProperties(ilib, line, sets[1], OdString())),
            (std::vector<std::string>{"Rating~Acme", "Grade~Acme"}));
  EXPECT_EQ(
      keys(DynamicProperties(ilib, line, ol_db::IPropertyNamespace::create(other.get()), false)),
      (std::vector<std::string>{"U~Other"}));

  // Without a library: the mapped values alone, without definitions.
  const DynamicProperties statics(line, DynamicProperties::StaticPropertiesTag());
  EXPECT_EQ(keys(statics), (std::vector<std::string>{"Mapped~Acme"}));
  EXPECT_FALSE(statics.begin()->abstractDefinition());
}

TEST_F(DynamicPropertiesTest, PerInstanceSetsCountOnlyWhereAttached) {
  auto with = [&] {
    const auto k = keys(DynamicProperties(ilib, line, false));
    return std::find(k.begin(), k.end(), "Tag~Acme") != k.end();
  };
  EXPECT_FALSE(with());
  ASSERT_TRUE(DbProperties::get(line.get())
                  ->attachInstancePropertySet(PropertyKey(L"Acme", L"Attached").str()));
  EXPECT_TRUE(with());
}

TEST_F(DynamicPropertiesTest, PurgeRemovesTrailingValuesNoDefinitionCovers) {
  store(L"Mapped~Acme", 1, true);
  store(L"Width~Acme", 5);
  store(L"Extra~Acme", 4);
  store(L"Stray~Zeta", 6);
  DynamicProperties props(ilib, line, false);
  props.purgeValues();
  const auto storeNow = DbProperties::get(static_cast<const OdRxObject*>(line.get()));
  EXPECT_TRUE(storeNow->getProperty(L"Mapped~Acme"));
  EXPECT_TRUE(storeNow->getProperty(L"Width~Acme"));
  EXPECT_FALSE(storeNow->getProperty(L"Extra~Acme"));
  EXPECT_FALSE(storeNow->getProperty(L"Stray~Zeta"));
  EXPECT_EQ(props.count(), 1 + kDefinitions.size() + 2);  // the elements stay

  // Ending in a definition: nothing to purge.
  store(L"Extra~Acme", 4);
  DynamicProperties(ilib, line, ol_db::IPropertyNamespace::create(acme.get()), false).purgeValues();
  EXPECT_TRUE(storeNow->getProperty(L"Extra~Acme"));

  // Without a library nothing covers a value: the stored-only ones go, up to the mapped ones.
  DynamicProperties(nullptr, line, false).purgeValues();
  EXPECT_FALSE(storeNow->getProperty(L"Extra~Acme"));
  EXPECT_FALSE(storeNow->getProperty(L"Width~Acme"));
  EXPECT_TRUE(storeNow->getProperty(L"Mapped~Acme"));

  DynamicProperties(ilib, line, false).resetAllValues();
  EXPECT_EQ(storeNow->count(), 0u);
}

TEST_F(DynamicPropertiesTest, AnObjectWithoutStoreHasDefinitionsOnly) {
  const OdDbObjectPtr loose = OdDbLine::createObject();
  DynamicProperties props(ilib, loose, false);
  // Without a store there are no attached sets to tell: per-instance sets count too.
  std::vector<std::string> expected = kDefinitions;
  expected.push_back("Tag~Acme");
  EXPECT_EQ(keys(props), expected);
  EXPECT_FALSE(props.isAnySet());
  props.resetAllValues();
  props.purgeValues();
  EXPECT_FALSE(DynamicProperties(nullptr, loose, false).isAnySet());
}

// ---- The context

TEST(DynamicPropertyContextTest, CarriesEntityPlyAndCache) {
  const auto ctx = ol_db::DynamicPropertyContext::createObject(nullptr, 2);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->plyIndex(), 2);
  EXPECT_FALSE(ctx->entity());
  EXPECT_FALSE(ctx->dataCache());
  ctx->mutablePlyIndex() = 5;
  EXPECT_EQ(ctx->plyIndex(), 5);

  const OdRxObjectPtr cache = ol_db::DynamicPropertyContext::createObject(nullptr, 0).get();
  const long before = cache->numRefs();
  ctx->setDataCache(cache.get());
  EXPECT_EQ(ctx->dataCache(), cache.get());
  EXPECT_EQ(cache->numRefs(), before + 1);
  ctx->setDataCache(cache.get());  // the same object: no second reference
  EXPECT_EQ(cache->numRefs(), before + 1);
  ctx->setDataCache(nullptr);
  EXPECT_EQ(cache->numRefs(), before);

  EXPECT_EQ(ol_db::DynamicPropertyContext::queryX(static_cast<const OdRxObject*>(ctx.get())), ctx);
  const OdDbObjectPtr line = OdDbLine::createObject();
  EXPECT_FALSE(ol_db::DynamicPropertyContext::queryX(static_cast<const OdRxObject*>(line.get())));
  EXPECT_FALSE(ol_db::DynamicPropertyContext::queryX(static_cast<const OdRxObject*>(nullptr)));
}

TEST(DynamicPropertyContextTest, RegistrationAndTheClassFactory) {
  ASSERT_TRUE(ol_db::DynamicPropertyContext::desc()) << "registered when the module is loaded";
  EXPECT_EQ(ol_db::DynamicPropertyContext::desc()->name(), OdString(L"DynamicPropertyContext"));
  EXPECT_EQ(ol_db::DynamicPropertyContext::desc()->myParent(), OdRxObject::desc());
  EXPECT_FALSE(ol_db::DynamicPropertyContext::createVirtualObject());
  auto code = [](void (*f)()) {
    try {
      f();
    } catch (const OdError& e) {
      return static_cast<int>(e.code());
    }
    return 0;
  };
  EXPECT_EQ(code(&ol_db::DynamicPropertyContext::rxInit), 314);
  ol_db::DynamicPropertyContext::rxUninit();
  EXPECT_EQ(code([] { ol_db::DynamicPropertyContext::createVirtualObject(); }), 255);
  EXPECT_EQ(code(&ol_db::DynamicPropertyContext::rxUninit), 255);
  ol_db::DynamicPropertyContext::rxInit();
  EXPECT_TRUE(ol_db::DynamicPropertyContext::desc());
}

}  // namespace
