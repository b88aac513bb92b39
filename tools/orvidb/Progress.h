#pragma once
// A progress line for long work: when standard error is a terminal and the work passes about a
// second, a line "orvidb: importing objects.xml... 12 s, 3400 objects" is kept up to date on
// standard error, and cleared when the work ends. Nothing at all when standard error is not a
// terminal (scripts, logs, tests), so output stays the same whatever the speed.
//   Progress progress("importing " + file);
//   options.onStored = [&] { progress.count(); };
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace orvidb {

class Progress {
 public:
  // `what` says what is being done ("merging into team.orvilib").
  explicit Progress(std::string what);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more object done (shown as a count when there is one).
  void count() { m_count.fetch_add(1, std::memory_order_relaxed); }

 private:
  void run();

  std::string m_what;
  std::atomic<std::size_t> m_count{0};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  bool m_shown = false;
  std::thread m_thread;
};

}  // namespace orvidb
