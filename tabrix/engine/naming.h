// Device naming: the naming state (naming_state.h), the settings read from
// the document (naming_settings.h), the device record table
// (device_records.h), special names and suffixes (name_overrides.h) and the
// display name of every device (name_composer.h), for example
// 1区2栋3层005分机.
#pragma once

#include "tabrix/engine/device_records.h"
#include "tabrix/engine/name_composer.h"
#include "tabrix/engine/naming_settings.h"
#include "tabrix/engine/naming_state.h"
#include "tabrix/engine/name_overrides.h"
