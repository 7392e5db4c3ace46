// What one import or export command works with, created by the button's
// handler and destroyed when the command ends (also when it fails). Where the
// original drove Excel through automation references, the context holds the
// converter to use for .xls files and the private temporary folder of the
// command, removed with everything in it when the context goes.
// The context borrows the table and the prompter; both must outlive it.
#pragma once

#include <string>

#include "tabrix/spreadsheet/file_util.h"
#include "common/workbook/soffice_converter.h"
#include "tabrix/spreadsheet/workbook_file.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

class ExcelContext {
 public:
  ExcelContext(DeviceTable& owner, MessagePrompter& prompter,
               std::string converterProgram = workbook::kDefaultConverterProgram)
      : owner(owner), prompter(prompter), converterProgram(std::move(converterProgram)) {}
  ExcelContext(const ExcelContext&) = delete;
  ExcelContext& operator=(const ExcelContext&) = delete;

  WorkbookTools Tools() { return WorkbookTools{converterProgram, &tempFolder, &notice}; }

  DeviceTable& owner;
  MessagePrompter& prompter;
  std::string converterProgram;
  TempFolder tempFolder;  // created on first need (.xls only)
  std::u16string notice;  // the reader's line on how an .xls was read
};

}  // namespace tabrix
