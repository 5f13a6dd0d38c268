#include "gui/main/WindowFitter.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "log/Log.h"
#include "platform/UserRegistry.h"

namespace {

//! Property set on a window once its first show has been fitted.
constexpr const char* FITTED_PROPERTY = "tavWindowFitted";
//! Property set on a window once it has been fitted with the frame its window manager gave it.
constexpr const char* FRAME_FITTED_PROPERTY = "tavWindowFrameFitted";

//! The frame margins of a shown window; all zero while the window manager has not told them.
QMargins FrameOf(const QWidget* Window) {
  const QRect Frame = Window->frameGeometry(), Client = Window->geometry();
  return QMargins(Client.left() - Frame.left(), Client.top() - Frame.top(), Frame.right() - Client.right(),
                  Frame.bottom() - Client.bottom());
}

//! The screen a window will appear on: its own, else its parent's, else the primary one.
QScreen* ScreenOf(QWidget* Window) {
  if (QScreen* S = Window->screen()) return S;
  if (QWidget* P = Window->parentWidget()) return P->screen();
  return QGuiApplication::primaryScreen();
}

bool Resizable(const QWidget* Window) { return Window->minimumSize() != Window->maximumSize(); }

void Remember(QWidget* Window) {
  if (Window->objectName().isEmpty() || !Resizable(Window) || Window->isMaximized() || Window->isFullScreen()) return;
  try {
    TUserRegistry::WriteString(TWindowFitter::SIZES_KEY, Window->objectName().toStdString(),
                               std::to_string(Window->width()) + "," + std::to_string(Window->height()));
  } catch (const std::exception& E) {
    TLog::Global().Error("TWindowFitter: cannot keep the size of " + Window->objectName().toStdString() + ": " + E.what());
  }
}

}  // namespace

void TWindowFitter::Install() {
  if (!qApp || qApp->findChild<TWindowFitter*>(QString(), Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new TWindowFitter(qApp));
}

std::optional<QSize> TWindowFitter::RememberedSize(const QString& Name) {
  if (Name.isEmpty()) return std::nullopt;
  std::string Text;
  try {
    Text = TUserRegistry::ReadString(SIZES_KEY, Name.toStdString(), "");
  } catch (const std::exception& E) {
    TLog::Global().Error("TWindowFitter: cannot read the size of " + Name.toStdString() + ": " + E.what());
    return std::nullopt;
  }
  const QStringList Parts = QString::fromStdString(Text).split(',');
  if (Parts.size() != 2) return std::nullopt;
  bool OkW = false, OkH = false;
  const int W = Parts[0].toInt(&OkW), H = Parts[1].toInt(&OkH);
  if (!OkW || !OkH || W <= 0 || H <= 0 || W > QWIDGETSIZE_MAX || H > QWIDGETSIZE_MAX) return std::nullopt;
  return QSize(W, H);
}

QRect TWindowFitter::FitGeometry(const QRect& Area, const QRect& Client, const QMargins& Frame, const QSize& MinSize,
                                 bool Resizable) {
  const QMargins Margins = Frame.isNull() ? ASSUMED_FRAME : Frame;
  const QSize Room(Area.width() - Margins.left() - Margins.right(), Area.height() - Margins.top() - Margins.bottom());
  QSize Size = Client.size();
  if (Resizable) Size = Size.boundedTo(Room).expandedTo(MinSize);
  QRect Outer(Client.topLeft() - QPoint(Margins.left(), Margins.top()),
              Size.grownBy(QMargins(Margins.left(), Margins.top(), Margins.right(), Margins.bottom())));
  if (!Area.contains(Outer)) {
    Outer.moveLeft(std::clamp(Outer.x(), Area.left(), std::max(Area.left(), Area.right() + 1 - Outer.width())));
    Outer.moveTop(std::clamp(Outer.y(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - Outer.height())));
  }
  return QRect(Outer.topLeft() + QPoint(Margins.left(), Margins.top()), Size);
}

void TWindowFitter::Fit(QWidget* Window) {
  QScreen* Screen = ScreenOf(Window);
  if (!Screen) return;
  QRect Client = Window->geometry();
  if (Resizable(Window))
    if (const auto Kept = RememberedSize(Window->objectName())) Client.setSize(*Kept);
  const QMargins Frame = FrameOf(Window);
  const QRect Fitted = FitGeometry(Screen->availableGeometry(), Client, Frame, Window->minimumSize(), Resizable(Window));
  if (Fitted.size() != Window->size()) Window->resize(Fitted.size());
  // A window's position is its frame's: where the frame is not known yet, the assumed one is placed.
  const QMargins Placed = Frame.isNull() ? ASSUMED_FRAME : Frame;
  if (Fitted.topLeft() != Client.topLeft()) Window->move(Fitted.topLeft() - QPoint(Placed.left(), Placed.top()));
}

bool TWindowFitter::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Type != QEvent::Show && Type != QEvent::Hide && Type != QEvent::Move && Type != QEvent::Resize) return false;
  auto* Window = qobject_cast<QWidget*>(Watched);
  if (!Window || !Window->isWindow() || Window->windowType() == Qt::Popup || Window->windowType() == Qt::ToolTip)
    return false;
  if (Type == QEvent::Hide) {
    if (Window->property(FITTED_PROPERTY).toBool()) Remember(Window);
    return false;
  }
  if (Type == QEvent::Show) {
    if (!Window->property(FITTED_PROPERTY).toBool()) {
      Window->setProperty(FITTED_PROPERTY, true);
      Fit(Window);
    }
    return false;
  }
  // The window manager tells the frame with a move or resize after the first show: the fit is made
  // once more with it (the assumed frame may have been smaller), and never again, so that what the
  // user does with the window later stays as it is.
  if (Window->isVisible() && Window->property(FITTED_PROPERTY).toBool() &&
      !Window->property(FRAME_FITTED_PROPERTY).toBool() && !FrameOf(Window).isNull() && !Window->isMaximized() &&
      !Window->isFullScreen()) {
    Window->setProperty(FRAME_FITTED_PROPERTY, true);
    if (QScreen* Screen = ScreenOf(Window); Screen && !Screen->availableGeometry().contains(Window->frameGeometry()))
      Fit(Window);
  }
  return false;
}
