#pragma once

// A text dump of a whole library, for comparing two states of it (tests and fuzz targets;
// no test framework needed).

#include <memory>
#include <sstream>
#include <string>

#include "orvilib/orvilib.h"

namespace orvilib_test {

// Every object of a library with its id and fields, one line each, in a fixed order.
inline std::string dump(const std::shared_ptr<orvilib::Library>& lib) {
  using namespace orvilib;
  std::ostringstream out;
  out.precision(17);
  auto idOf = [](const Object* o) { return o ? o->id() : 0u; };
  for (const ClassInfo* c : ClassInfo::all()) {
    if (c->isAbstract()) continue;
    std::vector<ZrSmartPtr<Object>> all;
    lib->getObjects(*c, Criteria(), all);
    for (const auto& stored : all) {
      ZrSmartPtr<Object> o = stored->clone();  // with its collections loaded
      out << c->name() << " " << stored->id() << ":";
      for (const Field* f : c->allFields()) {
        out << " " << f->name << "=";
        switch (f->kind) {
          case FieldKind::kText: out << fieldValue<OdString>(*o, *f).toUtf8(); break;
          case FieldKind::kOptText: {
            const auto& v = fieldValue<std::optional<OdString>>(*o, *f);
            out << (v ? v->toUtf8() : "-");
            break;
          }
          case FieldKind::kInt: out << fieldValue<int>(*o, *f); break;
          case FieldKind::kOptInt: {
            const auto& v = fieldValue<std::optional<int>>(*o, *f);
            if (v) out << *v; else out << "-";
            break;
          }
          case FieldKind::kUInt: out << fieldValue<unsigned int>(*o, *f); break;
          case FieldKind::kOptUInt: {
            const auto& v = fieldValue<std::optional<unsigned int>>(*o, *f);
            if (v) out << *v; else out << "-";
            break;
          }
          case FieldKind::kBool: out << fieldValue<bool>(*o, *f); break;
          case FieldKind::kOptBool: {
            const auto& v = fieldValue<std::optional<bool>>(*o, *f);
            if (v) out << *v; else out << "-";
            break;
          }
          case FieldKind::kDouble: out << fieldValue<double>(*o, *f); break;
          case FieldKind::kOptDouble: {
            const auto& v = fieldValue<std::optional<double>>(*o, *f);
            if (v) out << *v; else out << "-";
            break;
          }
          case FieldKind::kDoubleList:
            for (double d : fieldValue<std::vector<double>>(*o, *f)) out << d << ",";
            break;
          case FieldKind::kPattern: {
            const Pattern& p = fieldValue<Pattern>(*o, *f);
            out << p.type << "/" << p.name.toUtf8() << "/" << p.scale << "/" << p.angle << "/" << p.cross;
            break;
          }
          case FieldKind::kPropertyType: {
            const PropertyType& t = fieldValue<PropertyType>(*o, *f);
            out << t.structure << "/" << t.element << "/" << t.valueElement;
            break;
          }
          case FieldKind::kRef: out << idOf(fieldValue<Ref>(*o, *f).object()); break;
          case FieldKind::kRefList:
            for (const auto& t : fieldValue<RefList>(*o, *f).value) out << idOf(t.get()) << ",";
            break;
          case FieldKind::kPlies:
            for (const Ply& p : fieldValue<Plies>(*o, *f).value)
              out << idOf(p.material.get()) << "/" << p.thickness << "/" << p.function << ",";
            break;
          case FieldKind::kCustomValues:
            for (const auto& [p, v] : fieldValue<CustomValues>(*o, *f).value)
              out << idOf(p.get()) << "=" << v.toUtf8() << ",";
            break;
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace orvilib_test
