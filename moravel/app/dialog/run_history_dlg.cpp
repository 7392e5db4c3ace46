/*
 * Shows the inventory of one folder in two read-only tables: the runs, filled on opening, and the
 * exchange log of one address, filled on request. Reload and ShowHistory work alike: open the
 * inventory through OpenToRead, query it, turn the records into text rows and hand them to Fill.
 * The inventory is opened afresh for each query and released right after it, so nothing stays open
 * between them. Errors and the inventory's path share the single note line.
 */
#include "moravel/app/dialog/run_history_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "common/qt/qt_text.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_inventory.h"
#include "moravel/presenter/run_history.h"

namespace moravel {
namespace {

using common::FromQ;
using common::ToQ;

QTableWidget* Table(const std::vector<std::u16string_view>& titles, const char* name, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setObjectName(QString::fromLatin1(name));
  QStringList headers;
  for (std::u16string_view title : titles) {
    headers << QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
  }
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  return table;
}

// Replaces the whole content. The row count has to be set first, because setItem ignores cells
// outside the table; an empty list leaves just the headers. The table takes ownership of the
// items.
void Fill(QTableWidget* table, const std::vector<TextRow>& rows) {
  table->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int column = 0; column < static_cast<int>(rows[row].size()); ++column) {
      table->setItem(row, column, new QTableWidgetItem(ToQ(rows[row][column])));
    }
  }
}

// The inventory, when the folder has one; the note says why not otherwise.
std::unique_ptr<inventory::Inventory> OpenToRead(const std::u16string& folder, QLabel* note) {
  BatchFolders folders;
  folders.working = folder;
  std::unique_ptr<inventory::Inventory> db;
  std::u16string message;
  // Three results: false means opening failed and message says why; true with a null db means the
  // folder has no inventory; otherwise the note shows its path, which a failed query later
  // overwrites.
  if (!OpenWindowInventory(folders, false, db, message)) {
    note->setText(ToQ(message));
  } else if (!db) {
    note->setText(QString::fromUtf16(kNoInventoryMessage));
  } else {
    note->setText(ToQ(FromUtf8(db->Path())));
  }
  return db;
}

}  // namespace

RunHistoryDialog::RunHistoryDialog(std::u16string workingFolder, QWidget* parent)
    : QDialog(parent), m_folder(std::move(workingFolder)) {
  setObjectName(QStringLiteral("runHistoryDialog"));
  setWindowTitle(QString::fromUtf16(kRunHistoryTitle));
  auto* top = new QVBoxLayout(this);
  m_note = new QLabel(this);
  m_note->setObjectName(QStringLiteral("historyNote"));
  top->addWidget(m_note);
  m_runs = Table(RunColumnTitles(), "runTable", this);
  top->addWidget(m_runs, 2);
  auto* ask = new QHBoxLayout();
  ask->addWidget(new QLabel(QStringLiteral("设备IP:"), this));
  m_address = new QLineEdit(this);
  m_address->setObjectName(QStringLiteral("historyAddress"));
  ask->addWidget(m_address, 1);
  auto* show = new QPushButton(QStringLiteral("查询"), this);
  show->setObjectName(QStringLiteral("historyButton"));
  // Return in the address box already runs the query through returnPressed; as an auto-default
  // button this one would be clicked by the same key and run it twice.
  show->setAutoDefault(false);
  ask->addWidget(show);
  top->addLayout(ask);
  m_history = Table(HistoryColumnTitles(), "historyTable", this);
  top->addWidget(m_history, 2);
  connect(show, &QPushButton::clicked, this, &RunHistoryDialog::ShowHistory);
  connect(m_address, &QLineEdit::returnPressed, this, &RunHistoryDialog::ShowHistory);
  resize(820, 560);
  // Comes last because it writes to m_note and m_runs, which must exist by then.
  Reload();
}

void RunHistoryDialog::Reload() {
  std::vector<inventory::RunRecord> runs;
  if (auto db = OpenToRead(m_folder, m_note)) {
    std::string error;
    if (!db->Runs(runs, error)) m_note->setText(ToQ(FromUtf8(db->Path() + ": " + error)));
  }
  // Also reached when opening failed: runs is then still empty, so old rows do not stay beside the
  // new note.
  Fill(m_runs, RunRows(runs));
}

void RunHistoryDialog::ShowHistory() {
  std::uint32_t address = 0;
  std::u16string message;
  std::vector<inventory::HistoryEntry> entries;
  if (!HistoryAddress(FromQ(m_address->text()), address, message)) {
    m_note->setText(ToQ(message));
  } else if (auto db = OpenToRead(m_folder, m_note)) {
    std::string error;
    if (!db->History(address, entries, error)) m_note->setText(ToQ(FromUtf8(db->Path() + ": " + error)));
  }
  // A rejected address gets here with no entries and clears the table, so the previous device's
  // log is never left under an address it does not belong to.
  Fill(m_history, HistoryRows(entries));
}

RunHistoryDialog* OpenRunHistory(const std::u16string& workingFolder, QWidget* owner) {
  auto* dialog = new RunHistoryDialog(workingFolder, owner);
  // The dialog deletes itself when closed, so the returned pointer is valid only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}

}  // namespace moravel
