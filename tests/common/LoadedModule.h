#pragma once
// Loads orvilib_db.tx through the SDK's dynamic linker for the whole test program, the way a
// host does, and unloads it at the end. Every test file that needs the module says
//   static const bool g_module = registerLoadedModule();
// (the environment is added once per program, however many files ask).
#include <gtest/gtest.h>

#include "od/RxDynamicLinker.h"

class LoadedModule : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(odrxDynamicLinker()->loadModule(L"orvilib_db.tx").isNull());
  }
  void TearDown() override { EXPECT_TRUE(odrxDynamicLinker()->unloadModule(L"orvilib_db")); }
};

inline bool registerLoadedModule() {
  static const bool added = (::testing::AddGlobalTestEnvironment(new LoadedModule), true);
  return added;
}
