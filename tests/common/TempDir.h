#pragma once
// A fresh folder per test, removed afterwards: named after the process and the test, so
// that test processes running side by side never share one, and numbered, so that two
// folders of one test are two. Outside a test (a suite's set-up) the name says "no-test".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> s_made{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "-" + info->name() : "no-test";
    std::replace(test.begin(), test.end(), '/', '_');  // parameterised tests: Suite/0
    m_path = std::filesystem::temp_directory_path() /
             ("ol_db-" + std::to_string(::getpid()) + "-" + test + "-" + std::to_string(s_made++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  // Folders a test made read-only are opened again first, so that nothing stays behind.
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec, ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
  // Writes `bytes` to the file `name` (folders made as needed) and returns its path.
  std::string write(const std::string& name, const std::string& bytes = "x") const {
    const std::filesystem::path p = m_path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

 private:
  std::filesystem::path m_path;
};
