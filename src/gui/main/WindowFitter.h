#pragma once
// Keeps every top-level window and dialog of the interface on its screen: when a window is first
// shown it takes the size the user last gave that window (remembered per object name in the user
// settings store), is made no larger than the screen's available area and is moved inside it.
// Installed once on the application; it watches the show and hide events of all windows, so no
// window needs code of its own for it.
#include <QObject>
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

  //! Sizes Window to fit the available area of its screen and moves it inside (what Install does
  //! for every window when it is shown).
  static void Fit(QWidget* Window);
  //! The remembered size of the window named Name, if any.
  static std::optional<QSize> RememberedSize(const QString& Name);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  explicit TWindowFitter(QObject* Parent) : QObject(Parent) {}
};
