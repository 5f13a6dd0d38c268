/*
 * Builds the frame every wizard page shares and draws its step list. The step image sits on the
 * left; on the right are the work layout and a button row that always starts with Help followed by
 * a stretch. Buttons added later through AddButton therefore line up at the right end. Navigation
 * buttons only forward to the OnNext, OnBack and OnClose callbacks the wizard sets.
 */
#include "gui/wizard/WizardDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/main/HelpBrowser.h"

namespace {
constexpr int STEP_IMAGE_WIDTH = 170;
constexpr int STEP_HEIGHT = 46;
constexpr int STEP_MARGIN = 10;
}  // namespace

TWizardSteps::TWizardSteps(QWidget* Parent) : QWidget(Parent) {
  setObjectName("wimg1");
  setFixedWidth(STEP_IMAGE_WIDTH);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void TWizardSteps::SetSteps(const TSteps& Steps, int Current) {
  FSteps = Steps;
  FCurrent = Current;
  update();
}

QSize TWizardSteps::sizeHint() const {
  // Height grows with the step count: for 5 steps it is 2 * 10 + 46 * 5 = 250 pixels.
  return QSize(STEP_IMAGE_WIDTH, STEP_MARGIN * 2 + STEP_HEIGHT * static_cast<int>(FSteps.size()));
}

void TWizardSteps::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  P.fillRect(rect(), QColor(0x2f, 0x4f, 0x6f));
  QFont Caption = font();
  Caption.setBold(true);
  QFont Comment = font();
  Comment.setPointSizeF(Comment.pointSizeF() * 0.9);
  for (int I = 0; I < static_cast<int>(FSteps.size()); ++I) {
    // Each step owns a 46-pixel slot starting 10 pixels down. The box is inset 5 pixels on the
    // left, is 10 pixels narrower than the widget and is 40 pixels high, leaving a 6-pixel gap.
    // For index 2 the top is 10 + 92 = 102.
    const QRect Box(STEP_MARGIN / 2, STEP_MARGIN + I * STEP_HEIGHT, width() - STEP_MARGIN, STEP_HEIGHT - 6);
    // With FCurrent at its default of -1, or any index outside the list, no step is highlighted.
    const bool IsCurrent = I == FCurrent;
    if (IsCurrent) {
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(0xf0, 0xa8, 0x30));
      P.drawRoundedRect(Box, 5, 5);
    }
    // The step's number in a circle, then its caption and comment.
    const QRect Circle(Box.left() + 6, Box.top() + (Box.height() - 24) / 2, 24, 24);
    // The 24-pixel circle is centred vertically in the 40-pixel box, (40 - 24) / 2 = 8 pixels
    // below its top.
    P.setPen(QPen(IsCurrent ? QColor(0x2f, 0x4f, 0x6f) : QColor(0xc8, 0xd4, 0xe0), 2));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(Circle);
    P.setFont(Caption);
    P.drawText(Circle, Qt::AlignCenter, QString::number(I + 1));
    const QColor Text = IsCurrent ? QColor(0x10, 0x20, 0x30) : QColor(0xe8, 0xee, 0xf4);
    P.setPen(Text);
    // Text starts 8 pixels right of the circle and ends 2 pixels inside the box's right edge.
    const QRect TextBox(Circle.right() + 8, Box.top() + 2, Box.right() - Circle.right() - 10, Box.height() - 4);
    // The caption fills the upper half aligned to its bottom and the comment the lower half
    // aligned to its top, so both hug the box's middle line.
    P.drawText(TextBox.adjusted(0, 0, 0, -TextBox.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
               tr(FSteps[I].first.c_str()));
    P.setFont(Comment);
    P.drawText(TextBox.adjusted(0, TextBox.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               tr(FSteps[I].second.c_str()));
  }
}

TWizardDlg::TWizardDlg(const QString& FormName, const QString& Caption, QWidget* Parent) : QWidget(Parent) {
  setObjectName(FormName);
  setWindowTitle(Caption);
  auto* Outer = new QHBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  // The step image takes the object name "wimg1" in its own constructor.
  Fwimg1 = new TWizardSteps(this);
  Outer->addWidget(Fwimg1);
  auto* Right = new QVBoxLayout;
  Right->setContentsMargins(12, 12, 12, 10);
  FWorkLayout = new QVBoxLayout;
  // Stretch 1 gives the work area all spare height, while the button row keeps its natural size.
  Right->addLayout(FWorkLayout, 1);
  FButtonLayout = new QHBoxLayout;
  auto* Help = new QPushButton(tr("Help"), this);
  Help->setObjectName("btnHelp");
  Help->setAutoDefault(false);
  // F1 is the keyboard's way to help: the button takes no Tab stop, so the page's first field keeps
  // the first focus.
  Help->setFocusPolicy(Qt::ClickFocus);
  ConnectHelpButton(Help);
  FButtonLayout->addWidget(Help);
  // Every button added after this stretch goes to the right end of the row.
  FButtonLayout->addStretch(1);
  Right->addLayout(FButtonLayout);
  Outer->addLayout(Right, 1);
}

// Searches all children by object name and returns the first match, or null.
QPushButton* TWizardDlg::Button(const char* Name) const { return findChild<QPushButton*>(QString::fromLatin1(Name)); }

QPushButton* TWizardDlg::AddButton(const char* Name, const QString& Caption) {
  auto* B = new QPushButton(Caption, this);
  B->setObjectName(Name);
  // With auto-default off on every button, Enter goes to the one button made default, not to
  // whichever button has focus.
  B->setAutoDefault(false);
  FButtonLayout->addWidget(B);
  return B;
}

void TWizardDlg::AddNavigationButtons() {
  // Creation order gives Back, Next, Cancel from left to right.
  connect(AddButton("btnBack", tr("Back")), &QPushButton::clicked, this, [this] { DoBack(); });
  QPushButton* Next = AddButton("btnNext", tr("Next"));
  Next->setDefault(true);
  connect(Next, &QPushButton::clicked, this, [this] { DoNext(); });
  connect(AddButton("btnCancel", tr("Cancel")), &QPushButton::clicked, this, [this] { DoClose(); });
}

void TWizardDlg::HideBack() {
  // The null check lets pages without navigation buttons call HideBack.
  if (QPushButton* B = Button("btnBack")) B->hide();
}

void TWizardDlg::DoNext() {
  // A button whose callback is unset does nothing.
  if (OnNext) OnNext();
}
void TWizardDlg::DoBack() {
  if (OnBack) OnBack();
}
void TWizardDlg::DoClose() {
  if (OnClose) OnClose();
}

TPlaceholderDlg::TPlaceholderDlg(const QString& FormName, const QString& Caption, QWidget* Parent)
    : TWizardDlg(FormName, Caption, Parent) {
  // The placeholder's only content is its caption, centred and filling the work area.
  auto* Note = new QLabel(Caption, this);
  Note->setAlignment(Qt::AlignCenter);
  WorkLayout()->addWidget(Note, 1);
  AddNavigationButtons();
}
