#pragma once
// The wait cursor over the whole application for the life of the object; restored on every path,
// including an exception.
#include <QApplication>
#include <QCursor>

class TWaitCursor {
public:
  //! Qt::BusyCursor where the window still takes clicks (a Cancel button).
  explicit TWaitCursor(Qt::CursorShape Shape = Qt::WaitCursor) { QApplication::setOverrideCursor(QCursor(Shape)); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};
