// The frame's entry point: the initialisation a host may ask for first.
#include "frame/frame.hpp"
#include "udf/udf.h"

extern "C" UDF_API void UDF_CALL __VODLLClassInit(void) { udf::frame::ensure_init(); }
