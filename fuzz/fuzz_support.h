// Helpers of the fuzz targets: a private scratch folder entered once per
// process, and writing an input to a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Makes a fresh folder under the temporary directory and enters it; the
// folder is removed at exit.
void EnterScratchFolder();

void WriteInput(const std::string& path, const uint8_t* data, size_t size);

}  // namespace fuzzing
