// What the tests of Tabrix's window share: tables written as rows of text,
// and a test base holding the recorders that stand in for the dialog's
// services, with the dialog made and shown on them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/table/device_table.h"
#include "tests/tabrix/app/recorders.h"

namespace tabrix {

struct TextRow {
  const char16_t* number;
  const char16_t* name;
  const char16_t* ip;
  const char16_t* mask;
  const char16_t* gateway;
};

// A table of the given rows, numbered as 插入一行 numbers them.
template <typename Rows>
DeviceTable TableOfRows(const Rows& rows) {
  DeviceTable table;
  for (const TextRow& row : rows) {
    const int r = InsertPlaceholderRow(table);
    const char16_t* cells[] = {row.number, row.name, row.ip, row.mask, row.gateway};
    for (int c = 0; c < 5; ++c) table.SetCellText(r, c + 1, cells[c]);
  }
  return table;
}

class DialogTest : public ::testing::Test {
 protected:
  // The recorders as the dialog's services; no layout remembered between runs.
  TabrixServices Services() {
    TabrixServices services;
    services.prompter = &m_prompter;
    services.picker = &m_picker;
    services.opener = &m_opener;
    services.asker = &m_asker;
    services.rememberLayout = false;
    return services;
  }
  // The dialog shown, active and exposed.
  static std::unique_ptr<CTabrixDlg> ShowDialog(TabrixServices services) {
    auto dialog = std::make_unique<CTabrixDlg>(std::move(services));
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  RecordingPrompter m_prompter;
  ScriptedPicker m_picker;
  RecordingOpener m_opener;
  ScriptedAsker m_asker;
};

}  // namespace tabrix
