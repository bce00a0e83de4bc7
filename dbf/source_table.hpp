// A table read from any Source, not only a file opened by path: bytes in
// memory, or a reader the caller supplies. The header is read and mended
// against the source as open_table does it for a path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/reader.hpp"
#include "dbf/table_file.hpp"

namespace dbf {

// Why the `size` bytes of `source` hold no table, or the empty text; `out`
// owns the source either way (out.path is left as it was).
std::string open_table(std::unique_ptr<Source> source, uint64_t size, TableFile& out);

}  // namespace dbf
