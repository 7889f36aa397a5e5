/*
 * Declares this program's log context and defines its module identity through the macro.
 */
#include "Modules/Module.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(Pallwick);

ORVIA_MODULE_IDENTITY(11, "Pallwick");
