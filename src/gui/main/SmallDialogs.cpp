/*
 * Builds two small modal dialogs in code: a chooser for where a conversion source comes from, and
 * an about box that shows the product, the build's architecture and the version. Each constructor
 * creates its widgets parented to the dialog, lays them out and wires OK to accept. The chooser
 * also wires Cancel to reject. It keeps its radio buttons in a button group that SourceFrom reads
 * back, and it holds a hidden format group that callers reach through FormatGroup.
 */
#include "gui/main/SmallDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>

#include "gui/main/GuiInfo.h"

namespace {
//! Room a title bar's buttons (close, and often minimise and maximise) and margins take.
constexpr int TITLE_BAR_BUTTONS_WIDTH = 160;
}  // namespace

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("SelectSourceFileTypeDlg");
  setWindowTitle(tr("Select Convert Type"));
  auto* Label = new QLabel(tr("Source Type"), this);
  auto* rgSourceFrom = new QGroupBox(tr("From"), this);
  rgSourceFrom->setObjectName("rgSourceFrom");
  auto* FromRow = new QHBoxLayout(rgSourceFrom);
  FFrom = new QButtonGroup(this);
  // The radio captions are not passed through tr, so SourceFrom returns exactly "File" or "Url" in
  // every language.
  for (const char* Item : {"File", "Url"}) {
    auto* B = new QRadioButton(QString::fromLatin1(Item), rgSourceFrom);
    B->setObjectName(QString("rgSourceFrom") + Item);
    FFrom->addButton(B);
    FromRow->addWidget(B);
  }
  // Checking the first button means the exclusive group has a checked button from the start, which
  // SourceFrom dereferences without a test.
  FFrom->buttons().first()->setChecked(true);
  FrgSourceFormat = new QGroupBox(tr("Format"), this);
  FrgSourceFormat->setObjectName("rgSourceFormat");
  FrgSourceFormat->hide();
  auto* btnNext = new QPushButton(tr("OK"), this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  connect(btnNext, &QPushButton::clicked, this, &QDialog::accept);
  auto* btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  // OK is the default button and Cancel is not auto-default, so Enter accepts the dialog.
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(btnNext);
  Buttons->addWidget(btnCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Label);
  Main->addWidget(rgSourceFrom);
  Main->addWidget(FrgSourceFormat);
  Main->addLayout(Buttons);
  // Wide enough for the caption in a title bar beside the window manager's buttons.
  QFont TitleFont = font();
  TitleFont.setBold(true);
  // The caption is measured in a bold copy of the dialog font. For example, a title 140 pixels
  // wide gives a minimum width of 300.
  setMinimumWidth(QFontMetrics(TitleFont).horizontalAdvance(windowTitle()) + TITLE_BAR_BUTTONS_WIDTH);
}

QString TSelectSourceFileTypeDlg::SourceFrom() const { return FFrom->checkedButton()->text(); }

QString TAboutBox::VersionText() {
  return tr("Version %1.%2 (Release %3 Build %4)")
      .arg(TAVROLIN_VERSION_MAJOR)
      .arg(TAVROLIN_VERSION_MINOR)
      .arg(TAVROLIN_VERSION_PATCH)
      .arg(TAVROLIN_VERSION_BUILD);
}

QString TAboutBox::ProductText() { return tr("%1 (%2)").arg(PRODUCT_NAME, QSysInfo::buildCpuArchitecture()); }

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AboutBox");
  setWindowTitle(tr("About Tavrolin"));
  auto* Icon = new QLabel(this);
  // Without an application icon, the style's standard computer icon is shown instead. Either way
  // it is drawn at 48 by 48.
  Icon->setPixmap(QApplication::windowIcon().isNull()
                      ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48)
                      : QApplication::windowIcon().pixmap(48, 48));
  auto* Product = new QLabel(ProductText(), this);
  Product->setObjectName("ProductName");
  QFont F = Product->font();
  F.setBold(true);
  Product->setFont(F);
  auto* Version = new QLabel(VersionText(), this);
  Version->setObjectName("Version");
  auto* OK = new QPushButton(tr("OK"), this);
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  auto* Text = new QVBoxLayout;
  Text->addWidget(Product);
  Text->addWidget(Version);
  auto* Top = new QHBoxLayout;
  Top->addWidget(Icon, 0, Qt::AlignTop);
  Top->addLayout(Text);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top);
  Main->addWidget(OK, 0, Qt::AlignRight);
  // Fixing the size to the layout's hint after every widget is added keeps the box from being
  // resized.
  setFixedSize(sizeHint());
}
