#pragma once

#include "foundation/core/Status.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

// The small window that shows the main thread's long operation: its text, a bar and a Cancel
// button. It blocks the other windows while it is up.
class TStatusForm : public QDialog
{
  Q_OBJECT

public:
  // StepCount × 100 is the bar's range; a running text (IsRunningStatusText) gets a running
  // bar, a StepCount below 0 no bar at all.
  TStatusForm(QWidget* parent, const QString& Title, const QString& Text, int StepCount, bool CanCancel);

  QLabel* StatusLab;
  QProgressBar* ProgressBar1;
  QPushButton* CancelBtn;

  // The Cancel button was pressed (or the window closed while it can be cancelled).
  std::function<void()> OnCancel;

  void SetText(const QString& Text);
  void SetBarRange(int Maximum);
  void SetBar(int Position);

protected:
  // The window stays until the operation ends: closing it or pressing Escape cancels the
  // operation instead (when it can be cancelled).
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void Cancel();
  void PlaceControls();
  bool FCanCancel;
};

// The program's status display: the main thread's entry in a TStatusForm, workers' texts on the
// status bar (TStatusDisplay). The application installs one with SetStatusDisplay.
class TStatusWindow : public TStatusDisplay
{
public:
  ~TStatusWindow() override;
  // The open window, or nullptr.
  TStatusForm* Form() const { return FForm; }

protected:
  void OpenWindow(const TStatus& Entry, bool CanCancel) override;
  void SetWindowText(const QString& Text) override;
  void SetBarRange(int Maximum) override;
  void SetBar(int Position) override;
  void CloseWindow() override;
  void ProcessMessages() override;

private:
  QPointer<TStatusForm> FForm;
  QPointer<QWidget> FActive;
};

// A status window is open and visible.
bool IsStatusVisible();
