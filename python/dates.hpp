// Date and date-time columns: datetime64[ns] in every chunk, a date it
// cannot hold NaT and counted; or, asked for, datetime.date (datetime.datetime
// for T and @) objects in every chunk.
#pragma once

#include <memory>

#include "dbf/header.hpp"
#include "python/columns.hpp"

namespace udfdll {

enum class DateSource : uint8_t { Field, Packed };  // D, T, @ by type; a packed C(3)

std::unique_ptr<Builder> make_date_builder(const dbf::Field& f, DateSource from, bool objects);

}  // namespace udfdll
