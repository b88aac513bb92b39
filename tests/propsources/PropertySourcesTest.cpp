#include "PaletteFixture.h"
#include "oa/PropertyOptions.h"
#include "ol_db/OrvilibPropertySources.h"

namespace palettetest {
namespace {

using Options = oa::PropertyOptions::Object;

std::string names(const oa::PropertyDefinition::List& defs) {
  std::string out;
  for (const auto& d : defs) out += std::string(d->getGlobalName().toUtf8()) + " ";
  return out;
}

TEST_F(PaletteTest, CustomValuesGetOneDefinitionEach) {
  const auto source = ol_db::createOrvilibDynamicPropertySource();
  oa::PropertyDefinition::List defs;
  source->getPropertyDefinitions(defs, brick.get(), Options(Options::kDynamic));
  // In the order of the material's custom-value map (by property key), not of insertion.
  EXPECT_EQ(names(defs), "MaterialFire rating MaterialSupplier ");
  ASSERT_EQ(defs.size(), 2u);
  const oa::PropertyDefinition& fire = *defs[0];
  EXPECT_EQ(fire.getLocalName(), OdString(L"Fire rating"));
  EXPECT_EQ(fire.qualifiedName().toString(), OdString(L"Orvilib.Custom:MaterialFire rating"));
  EXPECT_EQ(fire.getType(), oa::PropType::String::getType());
  EXPECT_FALSE(fire.isReadOnly(brick.get()));
  const auto cat = fire.getAttribute(oa::CategoryAttribute::desc(), brick.get(), nullptr);
  ASSERT_TRUE(cat);
  EXPECT_EQ(static_cast<const oa::CategoryAttribute*>(cat.get())->getCategory()->getGlobalName(),
            OdString(L"Physical Material"));

  PropertyValue v;
  ASSERT_TRUE(fire.getValue(v, brick.get()));
  EXPECT_EQ(v, PropertyValue(L"A1"));
  ASSERT_TRUE(fire.setValue(brick.get(), PropertyValue(L"A2")));
  EXPECT_EQ(brick->custom_value(fireRating), OdString(L"A2"));
  EXPECT_FALSE(fire.setValue(brick.get(), PropertyValue(2.0)));
  ASSERT_TRUE(fire.setValue(brick.get(), PropertyValue(L"")));
  EXPECT_FALSE(brick->has_custom_value(fireRating));
  ASSERT_TRUE(fire.getValue(v, brick.get()));
  EXPECT_TRUE(v.isEmpty());
  // Another material without the value reads empty; a composition is not an owner.
  ASSERT_TRUE(fire.getValue(v, bare.get()));
  EXPECT_TRUE(v.isEmpty());
  EXPECT_FALSE(fire.getValue(v, wall.get()));
  EXPECT_FALSE(fire.setValue(wall.get(), PropertyValue(L"x")));

  // The global name follows the owner class.
  const auto height = lib->save(orvilib::CustomProperty::create(L"Height", orvilib::kComposition));
  wall->set_custom_value(height, L"3 m");
  defs.clear();
  source->getPropertyDefinitions(defs, wall.get(), Options());
  EXPECT_EQ(names(defs), "CompositionHeight ");
  EXPECT_EQ(defs[0]->getLocalName(), OdString(L"Height"));
  // One GUID per custom property name, whichever owner.
  EXPECT_EQ(defs[0]->getGUID(), ol_db::createMaterialCustomPropertyDefinition(height)->getGUID());
  EXPECT_FALSE(ol_db::createMaterialCustomPropertyDefinition(nullptr));
}

TEST_F(PaletteTest, SourcesAnswerByClassAndOptions) {
  const auto statics = ol_db::createOrvilibStaticPropertySource();
  const auto dynamics = ol_db::createOrvilibDynamicPropertySource();
  const auto layer = lib->save(orvilib::Layer::create(L"A-WALL"));
  struct Case {
    const OdRxObject* object;
    OdUInt32 flags;
    std::size_t fromStatic, fromDynamic;
  };
  const Case cases[] = {
      {brick.get(), Options::kAll, 23, 2},    {brick.get(), Options::kStatic, 23, 0},
      {brick.get(), Options::kDynamic, 0, 2}, {brick.get(), 0, 0, 0},
      {wall.get(), Options::kAll, 11, 0},     {bare.get(), Options::kAll, 23, 0},
      {layer.get(), Options::kAll, 0, 0},     {nullptr, Options::kAll, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.object ? c.object->isA()->name().toUtf8() : "null") << " flags " << c.flags);
    oa::PropertyDefinition::List s, d;
    statics->getPropertyDefinitions(s, c.object, Options(c.flags));
    dynamics->getPropertyDefinitions(d, c.object, Options(c.flags));
    EXPECT_EQ(s.size(), c.fromStatic);
    EXPECT_EQ(d.size(), c.fromDynamic);
  }
  EXPECT_EQ(statics->getName(), OdString(L"ORVILIB-Static"));
  EXPECT_EQ(dynamics->getName(), OdString(L"ORVILIB-Dynamic"));
  EXPECT_EQ(statics->getGUID().toString(), OdString(L"95954b97-0440-58e2-b8fc-d9e9653ccbfa"));
  EXPECT_EQ(dynamics->getGUID().toString(), OdString(L"02b61d30-3d00-5062-a4e4-abb4edf442e5"));
  // The framework's lookups work on top of the listing, children included.
  EXPECT_EQ(statics->getPropertyDefinition(materialDef(L"CutPatternName")->getGUID(), brick.get())
                ->getGlobalName(),
            OdString(L"CutPatternName"));
  EXPECT_FALSE(
      statics->getPropertyDefinition(materialDef(L"CutPatternCross")->getGUID(), brick.get()));
}

}  // namespace

// Outside the unnamed namespace: its class members are used through the class system.
// A material class of a host's own: what it adds lives in the host, what it shows in the
// palette is its custom values.
class HostMaterial : public Material {
  ODRX_DECLARE_MEMBERS(HostMaterial);

 public:
  static ZrSmartPtr<HostMaterial> create() { return ZrRxObjectImpl<HostMaterial>::create(); }

 protected:
  HostMaterial() = default;
};
ZR_DEFINE_RX_MEMBERS_NAMED(HostMaterial, Material, L"palettetest::HostMaterial")

namespace {

// The static definitions are for exactly the domain's classes; a derived class gets the
// dynamic ones, which read and write it as they do a material, and stored it is a material
// of the library with the same values.
TEST_F(PaletteTest, AHostsMaterialClassShowsItsCustomValuesOnly) {
  ZrSmartPtr<HostMaterial> clay = HostMaterial::create();
  clay->set_name(L"Clay");
  clay->set_custom_value(fireRating, L"A2");
  ASSERT_NE(clay->isA(), Material::desc());
  ASSERT_TRUE(clay->isKindOf(Material::desc()));
  // What a host's palette lists: every source of the module's manager, children included.
  auto listed = [&clay] {
    oa::PropertyDefinition::List defs;
    for (const auto& source : ol_db::orvilibPropertySources())
      source->getAllPropertyDefinitions(defs, clay.get(), Options(Options::kAll));
    return defs;
  };
  EXPECT_EQ(names(listed()), "MaterialFire rating ");
  EXPECT_FALSE(ol_db::getOrvilibStaticPropertyDefinition(L"Density", HostMaterial::desc()));
  EXPECT_FALSE(ol_db::getOrvilibStaticPropertyDefinition(L"Name", HostMaterial::desc()));

  const oa::PropertyDefinition::Ptr fire = listed().front();
  PropertyValue v;
  ASSERT_TRUE(fire->getValue(v, clay.get()));
  EXPECT_EQ(v, PropertyValue(L"A2"));
  ASSERT_TRUE(fire->setValue(clay.get(), PropertyValue(L"B1")));
  EXPECT_EQ(clay->custom_value(fireRating), OdString(L"B1"));
  EXPECT_FALSE(fire->setValue(clay.get(), PropertyValue(2.0)));
  // A custom property it has no value of yet, given through its definition.
  ASSERT_TRUE(ol_db::createMaterialCustomPropertyDefinition(supplier)->setValue(
      clay.get(), PropertyValue(L"Clay & Co")));
  const oa::PropertyDefinition::List defs = listed();
  EXPECT_EQ(names(defs), "MaterialFire rating MaterialSupplier ");

  ASSERT_TRUE(clay->save(lib));
  const MaterialPtr stored = lib->get<Material>(orvilib::NameKey(L"Clay"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->isA(), Material::desc());
  EXPECT_EQ(shown(stored.get(), defs), shown(clay.get(), defs));
  EXPECT_EQ(stored->custom_value(supplier), OdString(L"Clay & Co"));
}

TEST(PropertySourcesTest, OneManagerWithTheTwoSourcesInOrder) {
  EXPECT_EQ(ol_db::createOrvilibStaticPropertySource().get(),
            ol_db::createOrvilibStaticPropertySource().get());
  oa::PropertySourceManager& first = ol_db::orvilibPropertySources();
  oa::PropertySourceManager& second = ol_db::orvilibPropertySources();
  EXPECT_EQ(&first, &second);
  ASSERT_EQ(first.count(), 2u);
  EXPECT_EQ(first.begin()->get(), ol_db::createOrvilibStaticPropertySource().get());
  EXPECT_EQ((first.begin() + 1)->get(), ol_db::createOrvilibDynamicPropertySource().get());
  EXPECT_EQ(first.getName(), OdString(L"ORVILIB"));
  EXPECT_EQ(first.getGUID().toString(), OdString(L"ec752e70-d29c-550f-a25e-7524f24cfb59"));
}

}  // namespace
}  // namespace palettetest
