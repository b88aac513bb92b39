#pragma once

// A text dump of a whole library, for comparing two states of it (tests and fuzz targets;
// no test framework needed).

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

namespace orvilib_test {

// How a dump names objects: by id (two states of one library), or by key, without ids
// (two libraries that should hold the same objects under other ids).
enum class Naming { kById, kByKey };

// The key of `o` as text: its class and key fields, a key reference by the key it names.
inline std::string keyText(const orvilib::Object* o) {
  using namespace orvilib;
  if (!o) return "-";
  const ClassInfo& c = o->classInfo();
  std::string text = std::string(c.name()) + "(";
  for (const Field* f : c.keyFields()) {
    if (f->kind == FieldKind::kText)
      text += fieldValue<OdString>(*o, *f).toUtf8();
    else if (f->kind == FieldKind::kRef)
      text += keyText(fieldValue<Ref>(*o, *f).object());
    else if (f->kind == FieldKind::kInt)
      text += std::to_string(fieldValue<int>(*o, *f));
    else if (f->kind == FieldKind::kUInt)
      text += std::to_string(fieldValue<unsigned int>(*o, *f));
    text += "|";
  }
  return text + ")";
}

// Every object of a library with its fields, one line each, in a fixed order: by id, each
// line led by the id and references given as ids; by key, lines sorted within each class and
// references given as keys.
inline std::string dump(const std::shared_ptr<orvilib::Library>& lib,
                        Naming naming = Naming::kById) {
  using namespace orvilib;
  std::ostringstream result;
  auto idOf = [naming](const Object* o) -> std::string {
    if (naming == Naming::kByKey) return keyText(o);
    return std::to_string(o ? o->id() : 0u);
  };
  for (const ClassInfo* c : ClassInfo::all()) {
    if (c->isAbstract()) continue;
    std::vector<ZrSmartPtr<Object>> all;
    lib->getObjects(*c, Criteria(), all);
    std::vector<std::string> lines;
    for (const auto& stored : all) {
      std::ostringstream out;
      out.precision(17);
      ZrSmartPtr<Object> o = stored->clone();  // with its collections loaded
      out << c->name();
      if (naming == Naming::kById) out << " " << stored->id();
      out << ":";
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
            if (v)
              out << *v;
            else
              out << "-";
            break;
          }
          case FieldKind::kUInt: out << fieldValue<unsigned int>(*o, *f); break;
          case FieldKind::kOptUInt: {
            const auto& v = fieldValue<std::optional<unsigned int>>(*o, *f);
            if (v)
              out << *v;
            else
              out << "-";
            break;
          }
          case FieldKind::kBool: out << fieldValue<bool>(*o, *f); break;
          case FieldKind::kOptBool: {
            const auto& v = fieldValue<std::optional<bool>>(*o, *f);
            if (v)
              out << *v;
            else
              out << "-";
            break;
          }
          case FieldKind::kDouble: out << fieldValue<double>(*o, *f); break;
          case FieldKind::kOptDouble: {
            const auto& v = fieldValue<std::optional<double>>(*o, *f);
            if (v)
              out << *v;
            else
              out << "-";
            break;
          }
          case FieldKind::kDoubleList:
            for (double d : fieldValue<std::vector<double>>(*o, *f)) out << d << ",";
            break;
          case FieldKind::kPattern: {
            const Pattern& p = fieldValue<Pattern>(*o, *f);
            out << p.type << "/" << p.name.toUtf8() << "/" << p.scale << "/" << p.angle << "/"
                << p.cross;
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
      lines.push_back(out.str());
    }
    if (naming == Naming::kByKey) std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) result << line << "\n";
  }
  return result.str();
}

}  // namespace orvilib_test
