// The batch window (批量操作) on Windows: the batch template of
// moravel/presenter, an owner-data list view of BatchRows (10,000 rows cost
// nothing until shown) and everything decided by BatchPresenter. The
// batch's workers report from their threads into a note pad under a lock;
// a timer on the window's thread hands the notes to BatchRows and redraws,
// so a fleet of fast devices never floods the message queue.
//
// UI thread only, except the observer calls the workers make.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/presenter/batch_presenter.h"
#include "moravel/presenter/batch_prompts.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel::win32 {

class BatchWindow final : public batch::BatchObserver {
 public:
  BatchWindow(HINSTANCE instance, HWND owner);
  ~BatchWindow() override;
  BatchWindow(const BatchWindow&) = delete;
  BatchWindow& operator=(const BatchWindow&) = delete;

  // Shows the window (made on first use) with the main dialog's folders.
  void Show(const std::u16string& workingFolder, const std::u16string& programFolder);
  bool IsRunning() const { return m_presenter.Running(); }
  HWND Window() const { return m_window; }
  // The close rule: while a batch runs it asks; Yes cancels, and the window
  // hides once the batch has ended.
  void RequestClose();

  // batch::BatchObserver, from the workers.
  void DeviceStarted(size_t index, int attempt) override;
  void DeviceProgress(size_t index, const std::u16string& text) override;
  void DeviceFinished(size_t index, const batch::DeviceResult& result) override;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  bool LoadList();
  void RunBatch(std::vector<size_t> toRun, std::vector<batch::DeviceResult> results);
  void OnTimer();
  void OnBatchEnded();
  void UpdateControls();
  void UpdateSummary();
  void ShowRows();
  void Export();
  const Job* SelectedJob() const;
  HWND Control(int id) const { return GetDlgItem(m_window, id); }

  // What the workers reported since the last tick.
  struct Note {
    size_t row;
    enum class Kind { kStarted, kProgress, kFinished } kind;
    int attempt = 0;
    std::u16string text;
    batch::DeviceResult result;
  };

  HINSTANCE m_instance;
  HWND m_owner;
  HWND m_window = nullptr;
  std::unique_ptr<BatchPrompts> m_prompts;
  BatchPresenter m_presenter;
  BatchRows m_rows;
  std::vector<const Job*> m_jobs;  // the chooser's entries, in order
  bool m_closeWhenDone = false;
  std::mutex m_notesMutex;
  std::vector<Note> m_notes;
  std::u16string m_cellText;  // the grid's last asked cell, alive until drawn
};

}  // namespace moravel::win32
