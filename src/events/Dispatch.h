#pragma once
// Walking a registry of named handlers in name order while the handlers may add or remove
// entries (their own included): each handler is called through a copy, and the walk goes on
// after the name just visited in the registry as it is then.
#include <utility>

namespace ol_db {

// Calls `call(handler)` for each entry; stops early when `call` returns true. Returns whether
// it stopped early.
template <class Map, class F>
bool forEachHandlerUntil(const Map& handlers, F&& call) {
  auto it = handlers.begin();
  while (it != handlers.end()) {
    const typename Map::key_type name = it->first;
    const typename Map::mapped_type handler = it->second;
    if (call(handler)) return true;
    it = handlers.upper_bound(name);
  }
  return false;
}

template <class Map, class F>
void forEachHandler(const Map& handlers, F&& call) {
  forEachHandlerUntil(handlers, [&](const typename Map::mapped_type& h) {
    call(h);
    return false;
  });
}

}  // namespace ol_db
