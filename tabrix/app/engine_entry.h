// The configuration-table engine as the generate command calls it. Kept in
// its own unit: the engine's headers and the generate command's declare
// different types under the same name (SegmentList) and cannot meet in one
// translation unit.
#pragma once

namespace tabrix {

// GenerateConfigTable: reads ./test.xml, writes ./tabrix.txt; 1 or 0.
int RunConfigurationEngine();

}  // namespace tabrix
