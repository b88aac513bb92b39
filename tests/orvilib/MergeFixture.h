#pragma once

// Helpers of the object-type, copy, merge and XML tests: objects of every class with every field
// set, and a text dump of a whole library that compares two states of it.

#include <cstring>
#include <string>

#include "LibraryDump.h"
#include "LibraryFixture.h"

namespace orvilib_test {

inline const orvilib::ClassInfo& concreteClassOf(orvilib::ObjectType type) {
  const orvilib::ClassInfo& c = orvilib::ClassInfo::get(type);
  return c.isAbstract() ? *c.concreteClasses().front() : c;
}

// Gives every field of `obj` a value unlike its default, unique by `seed`: texts with
// quotes, markup characters, blanks and letters of several scripts; references and
// collections to new objects filled the same way.
inline void fillAll(orvilib::Object& obj, int seed) {
  using namespace orvilib;
  const OdString tail = OdString(L" <'q'> & %_ \"\u03A9\u00FC\u4E2D\u0416\U0001F600\" \t/") +
                        OdString(std::to_string(seed).c_str());
  int i = 0;
  for (const Field* f : obj.classInfo().allFields()) {
    ++i;
    const OdString text = OdString(f->name) + tail;
    switch (f->kind) {
      case FieldKind::kText: fieldValue<OdString>(obj, *f) = text; break;
      case FieldKind::kOptText: fieldValue<std::optional<OdString>>(obj, *f) = L"o\n" + text; break;
      case FieldKind::kInt:
        // A custom property's type is part of its key and names the owner type.
        fieldValue<int>(obj, *f) =
            std::strcmp(f->name, "object_type") == 0 ? int(kComposition) : -seed * 7 - i;
        break;
      case FieldKind::kOptInt: fieldValue<std::optional<int>>(obj, *f) = seed + i; break;
      case FieldKind::kUInt:
        fieldValue<unsigned int>(obj, *f) = 4000000000u - unsigned(seed + i);
        break;
      case FieldKind::kOptUInt:
        fieldValue<std::optional<unsigned int>>(obj, *f) = unsigned(seed + i + 20);
        break;
      case FieldKind::kBool: fieldValue<bool>(obj, *f) = !fieldValue<bool>(obj, *f); break;
      case FieldKind::kOptBool: fieldValue<std::optional<bool>>(obj, *f) = false; break;
      case FieldKind::kDouble: fieldValue<double>(obj, *f) = 0.1 * (seed + i) + 1e-7; break;
      case FieldKind::kOptDouble:
        fieldValue<std::optional<double>>(obj, *f) = -2.5e-3 / (seed + i);
        break;
      case FieldKind::kDoubleList:
        fieldValue<std::vector<double>>(obj, *f) = {1.5, -2.25, double(seed), 1.0 / 3.0};
        break;
      case FieldKind::kPattern:
        fieldValue<Pattern>(obj, *f) = Pattern{2, text, 1.5 + i, 0.1 * i, true};
        break;
      case FieldKind::kPropertyType:
        fieldValue<PropertyType>(obj, *f) = PropertyType(3, 5, 10);  // a map int32 -> string
        break;
      case FieldKind::kRef: {
        ZrSmartPtr<Object> target(concreteClassOf(f->target).create(), kOdRxObjAttach);
        fillAll(*target, seed * 10 + i);
        fieldValue<Ref>(obj, *f).set(target.get());
        break;
      }
      case FieldKind::kRefList: {
        auto& list = fieldValue<RefList>(obj, *f).value;
        for (int k = 0; k < 2; ++k) {
          ZrSmartPtr<Object> target(concreteClassOf(f->target).create(), kOdRxObjAttach);
          fillAll(*target, seed * 10 + i + k * 1000);
          list.push_back(target);
        }
        break;
      }
      case FieldKind::kPlies: {
        auto& plies = fieldValue<Plies>(obj, *f).value;
        for (int k = 0; k < 2; ++k) {
          auto m = Material::create();
          fillAll(*m, seed * 10 + i + k * 1000);
          plies.push_back(Ply(m, 12.5 * (k + 1), kInsulation));
        }
        plies.push_back(Ply(nullptr, 3.0, kMembrane));
        break;
      }
      case FieldKind::kCustomValues: {
        auto& values = fieldValue<CustomValues>(obj, *f).value;
        for (int k = 0; k < 2; ++k)
          values[CustomProperty::create(text + OdString(std::to_string(k).c_str()),
                                        obj.objectType())] = L"value \u00E9 " + text;
        break;
      }
    }
  }
}

// One object of every concrete class, filled, saved in `lib`; returns how many objects
// the library holds afterwards.
inline std::size_t populate(const std::shared_ptr<orvilib::Library>& lib, int seed = 1) {
  using namespace orvilib;
  for (const ClassInfo* c : ClassInfo::all()) {
    if (c->isAbstract()) continue;
    ZrSmartPtr<Object> obj(c->create(), kOdRxObjAttach);
    fillAll(*obj, seed * 100 + c->type());
    lib->saveObject(*obj, nullptr);
  }
  std::size_t n = 0;
  for (const ClassInfo* c : ClassInfo::all()) {
    if (c->isAbstract()) continue;
    std::vector<ZrSmartPtr<Object>> all;
    lib->getObjects(*c, Criteria(), all);
    n += all.size();
  }
  return n;
}

}  // namespace orvilib_test
