#pragma once
// Keeps every top-level window and dialog of the interface on its screen: when a window is first
// shown it takes the size the user last gave that window (remembered per object name in the user
// settings store), and its frame (title bar and borders included) is made no larger than the
// screen's available area and moved inside it. The window manager adds the frame only after the
// first show, so the first fit assumes a usual frame, and the fit is made again once the real one
// is known. Installed once on the application; it watches the show, move and hide events of all
// windows, so no window needs code of its own for it.
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

class TWindowFitter : public QObject {
  Q_OBJECT
public:
  //! Settings key under which window sizes are kept, one value per window object name ("W,H").
  static constexpr const char* SIZES_KEY = "Software\\Corvanti\\Tavrolin\\WindowSizes";

  //! Installs one fitter on the running application (a second call does nothing).
  static void Install();

  //! Frame assumed while the window manager has not told the real one (device-independent pixels):
  //! a title bar above, thin borders around.
  static constexpr QMargins ASSUMED_FRAME{6, 36, 6, 6};

  //! Sizes Window so that its frame fits the available area of its screen and moves it inside (what
  //! Install does for every window when it is shown).
  static void Fit(QWidget* Window);
  //! The client geometry Fit gives a window whose client area is Client, with the frame margins
  //! Frame (all zero: not known yet, ASSUMED_FRAME stands for them), on the available area Area.
  //! A resizable window is made no larger than the room the frame leaves (nor smaller than
  //! MinSize); the frame is then moved inside the area where it fits, to its top left where not.
  static QRect FitGeometry(const QRect& Area, const QRect& Client, const QMargins& Frame, const QSize& MinSize,
                           bool Resizable);
  //! The remembered size of the window named Name, if any.
  static std::optional<QSize> RememberedSize(const QString& Name);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  explicit TWindowFitter(QObject* Parent) : QObject(Parent) {}
};
