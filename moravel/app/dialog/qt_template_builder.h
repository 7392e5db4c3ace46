// Moravel's windows are built by the one dialog builder of both programs
// (common/qt/dialog_builder.h) from Moravel's templates; this brings both
// into Moravel's namespace for the window code and its tests.
#pragma once

#include "common/qt/dialog_builder.h"
#include "moravel/presenter/moravel_dialog_template.h"

namespace moravel {

using common::BaseUnitsOf;
using common::BuildDialog;
using common::ControlName;
using common::DialogUnitsToQRect;
using common::FindControl;

}  // namespace moravel
