#pragma once
// A small in-memory library with a property model, for the wrapper's tests.
#include <gtest/gtest.h>

#include <memory>

#include "od/DbEntity.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

using LibraryPtr = std::shared_ptr<orvilib::Library>;
using NsPtr = ZrSmartPtr<orvilib::PropertyNamespace>;
using SetPtr = ZrSmartPtr<orvilib::PropertySet>;

inline LibraryPtr newMemoryLibrary(orvilib::LibraryUnit unit = orvilib::kMillimeter) {
  auto file = orvilib::MemFs::instance().createUnique();
  return orvilib::LibraryManager::instance().create(orvilib::memvfsPath(file->filename()), unit,
                                                    L"test");
}

inline NsPtr saveNamespace(const LibraryPtr& lib, const wchar_t* name) {
  return lib->save(orvilib::PropertyNamespace::create(name));
}

// A set in `ns` applying to the entity classes `types`, with property definitions `props`.
inline SetPtr saveSet(const LibraryPtr& lib, const NsPtr& ns, const wchar_t* name,
                      std::initializer_list<const wchar_t*> types,
                      std::initializer_list<const wchar_t*> props = {}, bool perInstance = false) {
  SetPtr set = orvilib::PropertySet::create(ns, name);
  set->set_per_instance(perInstance);
  for (const wchar_t* t : types) set->insert_entity_type(t);
  for (const wchar_t* p : props)
    set->append_property_definition(p,
                                    orvilib::PropertyType::single(orvilib::PropertyType::kDouble));
  return lib->save(set);
}

// The registered class name of drawing lines.
inline OdString lineClass() { return OdDbLine::desc()->name(); }
inline OdString circleClass() { return OdDbCircle::desc()->name(); }
