// Tabrix's windows are built by the one dialog builder of both programs
// (common/qt/dialog_builder.h) from Tabrix's templates; this brings both
// into Tabrix's namespace for the window code and its tests.
#pragma once

#include "common/qt/dialog_builder.h"
#include "tabrix/presenter/tabrix_dialog_template.h"

namespace tabrix {

using common::BaseUnitsOf;
using common::BuildDialog;
using common::ControlName;
using common::DialogFont;
using common::FindControl;

}  // namespace tabrix
