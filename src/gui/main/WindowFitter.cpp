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

void TWindowFitter::Fit(QWidget* Window) {
  QScreen* Screen = ScreenOf(Window);
  if (!Screen) return;
  const QRect Area = Screen->availableGeometry();
  // The frame of a window that was never shown is not known yet; leave room for a usual one.
  const QSize Frame = Window->frameGeometry().size() - Window->size();
  const QSize Room(Area.width() - std::max(Frame.width(), 0), Area.height() - std::max(Frame.height(), 0));
  QSize Size = Window->size();
  if (Resizable(Window)) {
    if (const auto Kept = RememberedSize(Window->objectName())) Size = *Kept;
    Size = Size.boundedTo(Room).expandedTo(Window->minimumSize());
    if (Size != Window->size()) Window->resize(Size);
  }
  QRect Geometry = Window->frameGeometry();
  if (!Area.contains(Geometry)) {
    const int X = std::clamp(Geometry.x(), Area.left(), std::max(Area.left(), Area.right() + 1 - Geometry.width()));
    const int Y = std::clamp(Geometry.y(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - Geometry.height()));
    Window->move(X, Y);
  }
}

bool TWindowFitter::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::Show && Event->type() != QEvent::Hide) return false;
  auto* Window = qobject_cast<QWidget*>(Watched);
  if (!Window || !Window->isWindow() || Window->windowType() == Qt::Popup || Window->windowType() == Qt::ToolTip)
    return false;
  if (Event->type() == QEvent::Hide) {
    if (Window->property(FITTED_PROPERTY).toBool()) Remember(Window);
    return false;
  }
  if (!Window->property(FITTED_PROPERTY).toBool()) {
    Window->setProperty(FITTED_PROPERTY, true);
    Fit(Window);
  }
  return false;
}
