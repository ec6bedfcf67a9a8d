#pragma once

#include <QDialog>
#include <QString>
#include <exception>

class QFrame;
class QPlainTextEdit;
class QTextEdit;
class QPushButton;

// The dialog of an unexpected failure: what happened in a few words, and on demand the
// technical report that the user may copy (Ctrl+C) or mail to the maker. Its texts are fixed
// English texts: the report goes to the maker whatever the interface language.
class TExceptionDialog : public QDialog
{
  Q_OBJECT

public:
  explicit TExceptionDialog(QWidget* parent = nullptr);

  void SetDetailsVisible(bool value);
  bool DetailsVisible() const { return FDetailsVisible; }
  // The introduction, a blank line and the report.
  QString GetReportAsText() const;

  QPushButton* SendBtn;
  // Scrolls by pixels, so a short message shows no scroll bar.
  QTextEdit* TextMemo;
  QPushButton* OkBtn;
  QPushButton* DetailsBtn;
  QFrame* BevelDetails;
  QPlainTextEdit* DetailsMemo;

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SendBtnClick();

  bool FDetailsVisible = true;
  int FNonDetailsHeight = 0;
  int FFullHeight = 0;
};

// Where unexpected failures end: the report, the error log file and the dialog, or a plain
// message for the failures that are expected now and then (network, files, database I/O).
namespace ExceptionReport
{
// Set while a failure is being shown; another failure meanwhile is not shown.
inline bool ShowingException = false;
// Set once the program is ending (the session logs out): nobody is there to answer a dialog,
// so failures go to the report and the log alone.
inline bool ProgramEnding = false;
// One line per failure shown in this run: "hh:nn:ss.zzz  " and its message.
inline QString PrevExceptions;

// Learns the main thread; run before the main window exists.
void InitializeHandler();
void UnInitializeHandler();

// The application's handler of a failure that reached the event loop (main thread).
void ExceptionHandler(std::exception_ptr failure);
// The report of a failure (its class name and message); also writes the error log file when
// full logs are on, unless a failure is being shown already.
QString CreateReport(const QString& className, const QString& message);
// The failure is one of those shown as a plain message.
bool IsPlainFailure(const QString& message);
// Shows the dialog modally with the message and the report.
void ShowException(const QString& message, const QString& details);
}
