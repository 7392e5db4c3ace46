// Writing CSV so that csv_reader.h reads it back as written: a field that
// holds a comma, a double quote, CR or LF goes in double quotes with its
// quotes doubled; any other field is written as it is. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// Appends one field (without its separator) to a record being written.
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace workbook
