#pragma once
// The engine's progress views over Qt widgets: a progress bar and labels. The widgets are not owned
// and must outlive the views' use.
#include <QLabel>
#include <QProgressBar>

#include "engine/run/ProgressMonitor.h"

class TQtProgressBarView : public TProgressBarView {
public:
  explicit TQtProgressBarView(QProgressBar* Bar = nullptr) : FBar(Bar) {}
  void SetBar(QProgressBar* Bar) { FBar = Bar; }
  void SetMax(int Value) override {
    if (FBar) FBar->setMaximum(Value);
  }
  int Max() const override { return FBar ? FBar->maximum() : 0; }
  void SetPosition(int Value) override {
    if (FBar) FBar->setValue(Value);
  }
  int Position() const override { return FBar ? FBar->value() : 0; }

private:
  QProgressBar* FBar;
};

class TQtLabelView : public TLabelView {
public:
  explicit TQtLabelView(QLabel* Label = nullptr) : FLabel(Label) {}
  void SetLabel(QLabel* Label) { FLabel = Label; }
  void SetText(const std::string& Text) override {
    if (FLabel) FLabel->setText(QString::fromStdString(Text));
  }
  std::string Text() const override { return FLabel ? FLabel->text().toStdString() : std::string(); }
  void SetHint(const std::string& Hint) override {
    if (FLabel) FLabel->setToolTip(QString::fromStdString(Hint));
  }

private:
  QLabel* FLabel;
};
