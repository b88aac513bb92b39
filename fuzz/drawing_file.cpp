// Reads a drawing from the fuzzer's bytes. Damage must end in OdError; anything else, a
// crash or a sanitizer report is a finding. The bytes are tried as they are and with the
// checksum repaired (so that the parser behind it is reached), and a drawing that reads must
// save, and read and save again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "od/DbDatabase.h"

namespace {
// The file's checksum: zlib's CRC-32.
uint32_t checksumOf(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(::crc32_z(0L, p, n));
}

void readAndResave(const uint8_t* data, size_t size) {
  std::vector<OdUInt8> first;
  try {
    OdDbDatabasePtr db = OdDbDatabase::readBuffer(data, size, L"/fuzz/drawing.odwg");
    first = db->writeBuffer();
  } catch (const OdError&) {
    return;
  }
  OdDbDatabasePtr again = OdDbDatabase::readBuffer(first.data(), first.size());
  if (again->writeBuffer() != first) std::abort();  // saving what was read is not stable
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readAndResave(data, size);
  if (size >= 16) {
    std::vector<uint8_t> fixed(data, data + size);
    uint32_t c = checksumOf(fixed.data(), size - 4);
    std::memcpy(fixed.data() + size - 4, &c, 4);
    readAndResave(fixed.data(), fixed.size());
  }
  return 0;
}
