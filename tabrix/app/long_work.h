// Long commands (generate, import, export) run on a worker thread while the
// user-interface thread keeps the window painted: a busy cursor from the start
// and, where asked for, a progress dialog once the work has taken 500 ms.
// Input to the windows waits until the work ends, so the table cannot change
// under it. One long work at a time; Run and AskUser's callers hand work and
// questions across threads, nothing else is shared.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace tabrix {

class LongWork {
 public:
  // Runs work to its end; gives an empty text, or what the work threw.
  static QString Run(QWidget* parent, const QString& label, bool withProgress,
                     const std::function<void()>& work);
  // Runs ask (a message box, a file picker) on the user-interface thread with
  // the busy cursor and the progress dialog put away meanwhile; callable from
  // the worker thread or the user-interface thread.
  static void AskUser(const std::function<void()>& ask);
};

}  // namespace tabrix
