#include "Progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orvidb {
namespace {

using Clock = std::chrono::steady_clock;

// How long work runs before its line shows: a second; ORVIDB_PROGRESS_AFTER (seconds) for
// whoever wants to see it sooner.
Clock::duration delay() {
  if (const char* s = std::getenv("ORVIDB_PROGRESS_AFTER")) {
    char* end = nullptr;
    const double seconds = std::strtod(s, &end);
    if (end != s && seconds >= 0 && seconds < 3600)
      return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  return std::chrono::seconds(1);
}

}  // namespace

Progress::Progress(std::string what) : m_what(std::move(what)) {
  if (::isatty(STDERR_FILENO)) m_thread = std::thread([this] { run(); });
}

Progress::~Progress() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void Progress::run() {
  const Clock::time_point start = Clock::now();
  const Clock::time_point showFrom = start + delay();
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_wake.wait_until(lock, showFrom, [this] { return m_done; })) {
    do {
      const long seconds = static_cast<long>(
          std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
      const std::size_t n = m_count.load(std::memory_order_relaxed);
      // \r and "erase to end of line": the line is rewritten in place.
      std::fprintf(stderr, "\rorvidb: %s... %ld s", m_what.c_str(), seconds);
      if (n) std::fprintf(stderr, ", %zu object%s", n, n == 1 ? "" : "s");
      std::fprintf(stderr, "\x1b[K");
      std::fflush(stderr);
      m_shown = true;
    } while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_done; }));
  }
  if (m_shown) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
  }
}

}  // namespace orvidb
