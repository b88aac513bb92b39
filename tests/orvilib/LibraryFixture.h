/*
 * Gives each test fresh in-memory libraries named by a process-wide counter and records every name
 * it hands out. In TearDown it clears the reactor, then closes each named library and removes its
 * MemFs file, so no test leaves state behind in the singleton manager. RecordingReactor logs each
 * notification as a text line and answers the remove and not-unique questions from fields the test
 * sets.
 */
#pragma once

// Libraries for the tests: each held in memory under a name of its own, closed and
// removed from MemFs when the test ends.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

namespace orvilib_test {

inline std::string uniqueMemName(const char* stem) {
  // The atomic counter keeps names distinct across threads and tests; the stem "lib" gives
  // "test-lib-1", then "test-lib-2".
  static std::atomic<int> counter{0};
  return std::string("test-") + stem + "-" + std::to_string(++counter);
}

class LibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Tests install a reactor that is a local variable and is gone by now, so the manager's
    // pointer to it is cleared first.
    orvilib::LibraryManager::instance().setReactor(nullptr);
    for (const std::string& n : m_names) {
      orvilib::LibraryManager::instance().removeAndCloseSqliteDb(orvilib::memvfsPath(n));
      orvilib::MemFs::instance().remove(n);
    }
  }

  // A new library in memory.
  std::shared_ptr<orvilib::Library> newLibrary(orvilib::LibraryUnit unit = orvilib::kMillimeter,
                                               const char* stem = "lib") {
    std::string name = uniqueMemName(stem);
    m_names.push_back(name);
    auto lib = orvilib::LibraryManager::instance().create(orvilib::memvfsPath(name), unit, L"test");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(lib && lib->isNew());
    return lib;
  }

  // Remembers a MemFs name to clean up.
  std::string memName(const char* stem) {
    m_names.push_back(uniqueMemName(stem));
    return m_names.back();
  }

  template <class T>
  static std::size_t count(const std::shared_ptr<orvilib::Library>& lib) {
    std::vector<ZrSmartPtr<T>> all;
    // Returns the count that get reports after filling the vector with every stored T.
    return lib->get(all);
  }

 private:
  std::vector<std::string> m_names;
};

// Records library notifications as text lines, in order.
class RecordingReactor : public orvilib::Library::Reactor {
 public:
  std::vector<std::string> log;
  orvilib::RemoveResolution answer = orvilib::kRemoveAgreed;
  // The default kRaiseNotUnique makes onNotUnique defer to the base Reactor.
  orvilib::NotUniqueResolution notUnique = orvilib::kRaiseNotUnique;

  void onSaved(const std::shared_ptr<const orvilib::Library>&,
               const orvilib::ObjectKey& k) override {
    log.push_back("saved " + key(k));
  }
  orvilib::RemoveResolution onRemove(const std::shared_ptr<const orvilib::Library>&,
                                     const orvilib::ObjectKey& k) override {
    log.push_back("remove? " + key(k));
    return answer;
  }
  void onRemoved(const std::shared_ptr<const orvilib::Library>&,
                 const orvilib::ObjectKey& k) override {
    log.push_back("removed " + key(k));
  }
  void onModified(const std::shared_ptr<const orvilib::Library>&, orvilib::ObjectType t) override {
    log.push_back("modified " + std::to_string(t));
  }
  orvilib::NotUniqueResolution onNotUnique(const std::shared_ptr<const orvilib::Library>& lib,
                                           const orvilib::ObjectKey& existing,
                                           const orvilib::Object& incoming) override {
    log.push_back("not unique " + key(existing));
    // Logs first, then returns the base Reactor's answer for the default setting, otherwise the
    // answer the test chose.
    if (notUnique == orvilib::kRaiseNotUnique) return Reactor::onNotUnique(lib, existing, incoming);
    return notUnique;
  }
  static std::string key(const orvilib::ObjectKey& k) {
    // Builds the key as the type number and the id joined by a colon; KeysTest matches against
    // this text.
    return std::to_string(k.type) + ":" + std::to_string(k.id);
  }
};

}  // namespace orvilib_test
