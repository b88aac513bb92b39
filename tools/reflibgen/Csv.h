#pragma once

// The CSV tables the generator reads: RFC 4180 records (comma separated, fields in double
// quotes where they hold commas, quotes or line breaks), a header record naming the columns.
// Every fault of the input is an InputError naming the file and the line.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace reflibgen {

// Bad input: what() is "FILE:LINE: message" (LINE 0: the file as a whole).
class InputError : public std::runtime_error {
 public:
  InputError(const std::string& file, int line, const std::string& message);
};

struct Row {
  int line = 0;  // the line the record starts on (1 is the header)
  std::vector<std::string> cells;
};

class Table {
 public:
  // Reads the whole file. InputError: the file cannot be read, is empty, a quote is not
  // closed, a record has another number of fields than the header, a header name repeats.
  explicit Table(const std::string& path);

  const std::string& path() const { return m_path; }
  const std::vector<Row>& rows() const { return m_rows; }
  // The index of a column. InputError (line 1) when the header does not name it.
  std::size_t column(const std::string& name) const;

  const std::string& text(const Row& row, std::size_t col) const { return row.cells[col]; }
  const std::string& text(const Row& row, const std::string& name) const {
    return row.cells[column(name)];
  }
  // A finite number; InputError naming the column and the cell otherwise.
  double number(const Row& row, const std::string& name) const;
  // A number greater than zero.
  double positive(const Row& row, const std::string& name) const;
  // InputError at this row.
  [[noreturn]] void fail(const Row& row, const std::string& message) const;

 private:
  std::string m_path;
  std::vector<std::string> m_header;
  std::map<std::string, std::size_t> m_columns;
  std::vector<Row> m_rows;
};

// Parses a whole text as a finite number; false when it is not one.
bool parseNumber(const std::string& text, double& value);

}  // namespace reflibgen
