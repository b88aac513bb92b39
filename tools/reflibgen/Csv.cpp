/*
 * Reads a CSV file whole and splits it into a header and data rows, keeping for each record the
 * line it starts on. The parser runs once, character by character, in the constructor. The
 * accessors then look up cells by column name and convert them to numbers. Every fault, in parsing
 * or in a lookup, throws an InputError naming the file and the line.
 */
#include "Csv.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace reflibgen {

InputError::InputError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         message) {}

// Leading and trailing blanks are rejected here because strtod would skip leading ones. The end
// pointer must reach the last character, so "1.5x" fails. errno catches values out of range, and
// isfinite rejects "inf" and "nan", which strtod accepts.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
      std::isspace(static_cast<unsigned char>(text.back())))
    return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  return errno == 0 && end == begin + text.size() && std::isfinite(value);
}

Table::Table(const std::string& path) : m_path(path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string s = buffer.str();
  // Drops this three-byte prefix before parsing so that it does not become part of the first
  // header name.
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  if (s.empty()) throw InputError(path, 0, "is empty (no header line)");

  std::vector<std::vector<std::string>> records;
  std::vector<int> starts;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;     // inside a quoted field
  bool wasQuoted = false;  // the current field was quoted (only a separator may follow)
  int line = 1, start = 1;
  auto endField = [&] {
    fields.push_back(field);
    field.clear();
    wasQuoted = false;
  };
  auto endRecord = [&] {
    endField();
    // A line with nothing on it (the last one, say) is no record.
    if (!(fields.size() == 1 && fields[0].empty())) {
      records.push_back(fields);
      starts.push_back(start);
    }
    fields.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
          wasQuoted = true;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == ',') {
      endField();
    } else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      endRecord();
      start = ++line;
    } else if (c == '"' && field.empty() && !wasQuoted) {
      quoted = true;
    } else if (wasQuoted) {
      throw InputError(path, line, "text after the closing quote of a field");
    } else if (c == '"') {
      throw InputError(path, line, "a quote inside an unquoted field");
    } else {
      field += c;
    }
  }
  // Reported at the start line of the record that holds the open quote, not at the end of the
  // file.
  if (quoted) throw InputError(path, start, "a quoted field is not closed");
  // Flushes a last record that has no newline after it; a file ending in a newline has nothing
  // pending here.
  if (!field.empty() || !fields.empty() || wasQuoted) endRecord();
  // Reached when the file holds only blank lines, which endRecord drops.
  if (records.empty()) throw InputError(path, 0, "is empty (no header line)");

  m_header = records.front();
  for (std::size_t i = 0; i < m_header.size(); ++i)
    if (!m_columns.emplace(m_header[i], i).second)
      throw InputError(path, starts.front(), "the column '" + m_header[i] + "' is named twice");
  // Each data row must be as wide as the header: a 3-field row under a 4-column header fails with
  // "3 fields, the header has 4".
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != m_header.size())
      throw InputError(path, starts[r],
                       std::to_string(records[r].size()) + " fields, the header has " +
                           std::to_string(m_header.size()));
    m_rows.push_back(Row{starts[r], std::move(records[r])});
  }
}

std::size_t Table::column(const std::string& name) const {
  auto it = m_columns.find(name);
  if (it == m_columns.end()) throw InputError(m_path, 1, "no column '" + name + "' in the header");
  return it->second;
}

void Table::fail(const Row& row, const std::string& message) const {
  throw InputError(m_path, row.line, message);
}

double Table::number(const Row& row, const std::string& name) const {
  const std::string& cell = text(row, name);
  double v = 0;
  if (!parseNumber(cell, v)) fail(row, "column '" + name + "': '" + cell + "' is not a number");
  return v;
}

double Table::positive(const Row& row, const std::string& name) const {
  const double v = number(row, name);
  // number has already ensured a finite value, so only zero and negatives fail here; the message
  // quotes the cell as written.
  if (!(v > 0)) fail(row, "column '" + name + "': " + text(row, name) + " is not greater than 0");
  return v;
}

}  // namespace reflibgen
