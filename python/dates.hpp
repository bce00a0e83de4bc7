// Date and date-time columns: datetime64[ns] while every date fits it, else
// datetime.date (or datetime.datetime) objects, never a silent NaT.
#pragma once

#include <memory>

#include "dbf/header.hpp"
#include "python/columns.hpp"

namespace udfdll {

enum class DateSource : uint8_t { Field, Packed };  // D, T, @ by type; a packed C(3)

std::unique_ptr<Builder> make_date_builder(const dbf::Field& f, DateSource from);

}  // namespace udfdll
