/*
 * Forwards to the engine's GenerateConfigTable and returns its result unchanged.
 */
#include "tabrix/app/engine_entry.h"

#include "tabrix/engine/engine_run.h"

namespace tabrix {

int RunConfigurationEngine() { return GenerateConfigTable(); }

}  // namespace tabrix
