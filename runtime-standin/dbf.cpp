// DBF tables (filled in next).
#include "internal.hpp"
