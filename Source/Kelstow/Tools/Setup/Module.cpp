/*
 * Gives the setup tool its log context and its module identity.
 */
#include "Modules/Module.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(Tessaly);

ORVIA_MODULE_IDENTITY(12, "Tessaly");
