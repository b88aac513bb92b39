// Imports fuzzed XML into a library that already holds a few objects (so that references
// can resolve) and checks the contract of a failed import: an orvilib::Exception and the
// library exactly as it was. A successful import must leave a library that reads back.

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "orvilib/orvilib.h"

using namespace orvilib;

namespace {

// Every object with its id and field values, references and collections as ids.
std::string snapshot(const std::shared_ptr<Library>& lib) {
  std::ostringstream out;
  out.precision(17);
  auto id = [](const Object* o) { return o ? o->id() : 0u; };
  for (const ClassInfo* c : ClassInfo::all()) {
    if (c->isAbstract()) continue;
    std::vector<ZrSmartPtr<Object>> all;
    lib->getObjects(*c, Criteria(), all);
    for (const auto& stored : all) {
      ZrSmartPtr<Object> o = stored->clone();  // loads the collections
      out << c->name() << ' ' << stored->id();
      for (const Field* f : c->allFields()) {
        out << ' ';
        switch (f->kind) {
          case FieldKind::kText: out << fieldValue<OdString>(*o, *f).toUtf8(); break;
          case FieldKind::kOptText: {
            const auto& v = fieldValue<std::optional<OdString>>(*o, *f);
            out << (v ? v->toUtf8() : "-");
            break;
          }
          case FieldKind::kInt: out << fieldValue<int>(*o, *f); break;
          case FieldKind::kUInt: out << fieldValue<unsigned int>(*o, *f); break;
          case FieldKind::kBool: out << fieldValue<bool>(*o, *f); break;
          case FieldKind::kDouble: out << fieldValue<double>(*o, *f); break;
          case FieldKind::kOptDouble: {
            const auto& v = fieldValue<std::optional<double>>(*o, *f);
            if (v) out << *v;
            break;
          }
          case FieldKind::kDoubleList:
            for (double d : fieldValue<std::vector<double>>(*o, *f)) out << d << ',';
            break;
          case FieldKind::kPattern: {
            const Pattern& p = fieldValue<Pattern>(*o, *f);
            out << p.type << '/' << p.name.toUtf8() << '/' << p.scale << '/' << p.angle << '/' << p.cross;
            break;
          }
          case FieldKind::kRef: out << id(fieldValue<Ref>(*o, *f).object()); break;
          case FieldKind::kRefList:
            for (const auto& t : fieldValue<RefList>(*o, *f).value) out << id(t.get()) << ',';
            break;
          case FieldKind::kPlies:
            for (const Ply& p : fieldValue<Plies>(*o, *f).value)
              out << id(p.material.get()) << '/' << p.thickness << '/' << p.function << ',';
            break;
          case FieldKind::kCustomValues:
            for (const auto& [p, v] : fieldValue<CustomValues>(*o, *f).value) out << id(p.get()) << '=' << v.toUtf8() << ',';
            break;
          default: out << '?'; break;  // optional ints, bools and the property type: not needed here
        }
      }
      out << '\n';
    }
  }
  return out.str();
}

void seed(const std::shared_ptr<Library>& lib) {
  auto steel = Material::create(L"Steel");
  steel->set_type(MaterialType::create(L"Metal"));
  lib->save(steel);
  auto length = lib->save(Measure::create(L"LENGTH"));
  lib->save(Unit::create(L"mm", 0.001, length));
  auto ns = lib->save(PropertyNamespace::create(L"User"));
  auto doors = PropertySet::create(ns, L"Doors");
  doors->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble));
  lib->save(doors);
  lib->save(ProfileName::create(L"IPE", ProfileStandard::create(L"EN")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  pugi::xml_node root = doc.first_child();
  if (!root) return 0;

  static int counter = 0;
  const std::string path = memvfsPath("fuzz-xml-" + std::to_string(++counter));
  {
    auto lib = LibraryManager::instance().create(path, kMillimeter, L"fuzz");
    seed(lib);
    const std::string before = snapshot(lib);
    ImportOptions options;
    options.maxObjects = 5000;
    options.existing = size % 2 == 0 ? ImportOptions::kKeepExisting : ImportOptions::kReplaceExisting;
    try {
      lib->importFromXml(root, options);
    } catch (const Exception&) {
      if (snapshot(lib) != before) std::abort();  // a failed import changed the library
    }
    snapshot(lib);
  }
  LibraryManager::instance().removeAndCloseSqliteDb(path);
  MemFs::instance().remove(memvfsName(path));
  return 0;
}
