#include "XmlFile.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "services/Substitute.h"

namespace ol_db {
namespace {

OdString number(std::size_t n) { return OdString(std::to_wstring(n).c_str()); }

}  // namespace

OdString XmlFile::load(const OdString& path) {
  m_path = path;
  m_doc.reset();
  if (path.isEmpty()) return tr(L"no XML file was named");
  const std::string file = path.toUtf8();
  // The file layer would only say that it is no file: the user named it as an XML file.
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::u8path(file), ec))
    return substitute(tr(L"cannot read %ls: it is a folder, not an XML file"), {path});
  std::vector<OdUInt8> bytes;
  try {
    bytes = odfile::readWhole(file);
  } catch (const OdError& e) {
    if (e.code() == eFileNotFound)
      return substitute(tr(L"cannot read %ls: No such file or directory"), {path});
    return e.detail().isEmpty() ? substitute(tr(L"cannot read %ls"), {path}) : e.detail();
  }
  const pugi::xml_parse_result parsed = m_doc.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  m_encoding = parsed.encoding;
  if (parsed.status == pugi::status_no_document_element) {
    m_doc.reset();
    return substitute(tr(L"%ls holds no XML element"), {path});
  }
  if (!parsed) {
    m_doc.reset();
    const orvilib::TextPosition at = position(bytes, parsed.offset);
    return substitute(
        tr(L"cannot read %ls: %ls at line %u, column %u"),
        {path, OdString::fromUtf8(parsed.description()), number(at.line), number(at.column)});
  }
  std::vector<OdUInt8>().swap(bytes);
  // The parser expands no entity that a DTD declares: its references would be stored as
  // text. Such a document is refused whole.
  for (pugi::xml_node n = m_doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_doctype) continue;
    m_doc.reset();
    return substitute(
        tr(L"cannot import %ls: it declares a DTD (<!DOCTYPE>), which is not read; nothing was imported"),
        {path});
  }
  if (!m_doc.document_element()) {
    m_doc.reset();
    return substitute(tr(L"%ls holds no XML element"), {path});
  }
  return OdString();
}

OdString XmlFile::importFailure(const orvilib::Exception& e) const {
  const auto* element = dynamic_cast<const orvilib::XmlError*>(&e);
  if (!element)
    return substitute(tr(L"cannot import %ls: %ls (nothing was imported)"),
                      {m_path, OdString::fromUtf8(e.what())});
  // The bytes went after the parse: the position is counted in the file as it is now.
  std::vector<OdUInt8> bytes;
  try {
    bytes = odfile::readWhole(m_path.toUtf8());
  } catch (const OdError&) {
  }
  const orvilib::TextPosition at = position(bytes, element->offset());
  return substitute(
      tr(L"cannot import %ls: XML element %ls at line %u, column %u: %ls (nothing was imported)"),
      {m_path, OdString::fromUtf8(element->element()), number(at.line), number(at.column),
       OdString::fromUtf8(element->cause())});
}

orvilib::TextPosition XmlFile::position(const std::vector<OdUInt8>& bytes,
                                        std::ptrdiff_t offset) const {
  return orvilib::textPosition(bytes.data(), bytes.size(), m_encoding, offset);
}

}  // namespace ol_db
