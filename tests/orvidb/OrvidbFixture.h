#pragma once
// orvidb as a user runs it: a scratch folder per test and a runner that captures the exit
// status, standard output and standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/TempDir.h"

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OrvidbTest : public ::testing::Test {
 protected:
  // Empties the scratch folder: a test that starts over calls TearDown and SetUp.
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  }

  Result orvidb(const std::string& args) {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string cmd = std::string(ORVI_BINARY_DIR) + "/bin/orvidb " + args + " >" +
                            out.string() + " 2>" + err.string();
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  const TempDir tmp_;
  const fs::path& dir_ = tmp_.path();
};
