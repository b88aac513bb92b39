#pragma once
// What a verb tells its user: lines for people on standard output, or, with --json, one JSON
// document (an object, keys in the order set) printed when the verb has succeeded. A verb
// that fails prints neither; its error goes to standard error.
//   Report out(o.json);
//   out.line("copied %s", what.c_str());
//   out["copied"] = true;
//   out.finish();
#include <cstdarg>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace orvidb {

using Json = nlohmann::ordered_json;

class Report {
 public:
  explicit Report(bool json) : m_json(json), m_doc(Json::object()) {}
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  bool json() const { return m_json; }
  // A line for people (printf format, newline added); nothing with --json.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (m_json) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
  }
  // A field of the JSON document.
  Json& operator[](const char* key) { return m_doc[key]; }
  Json& doc() { return m_doc; }
  // Prints the document (with --json). Call once, after the verb succeeded.
  void finish() {
    // A name that is not valid UTF-8 (a library written by another program) is shown with
    // replacement characters rather than failing the verb.
    if (m_json)
      std::printf("%s\n", m_doc.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
  }

 private:
  bool m_json;
  Json m_doc;
};

// "1 object", "2 objects".
inline std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The --json flag of a reporting verb.
inline void addJsonFlag(CLI::App* verb, bool& json) {
  verb->add_flag("--json", json, "Print one JSON document on standard output instead of text");
}

}  // namespace orvidb
