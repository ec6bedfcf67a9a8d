#pragma once

#include "foundation/text/DateTexts.h"
#include "foundation/ui/ParentModalForm.h"

#include <QDateTime>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TDB;

// The formats the date and time are inserted in: each shown as the current moment formatted,
// the default one marked, the selected one editable as a picture (ToWinFormat). Formats use
// the letters d, m, y, h, n, s, t, c and am/pm, "/" and ":" for the locale's separators and
// text in single quotes as it is. The list belongs to the vault ("NotesDTFormats").
class TDateTimeDialog : public TParentModalForm
{
  Q_OBJECT

public:
  static const QStringList DefaultFormats;
  // The entry of DefaultFormats that is the default when the program starts.
  static const int StartFormatIndex;

  explicit TDateTimeDialog(QWidget* owner = nullptr);

  // The moment, the vault's formats (the defaults when it has none, or without a vault) and
  // the list, the default one selected.
  void Prepare(TDB* db = nullptr);
  // The moment in the selected format; empty without a selection.
  QString SelectedText() const;
  // The formats as they stand, emptied entries removed, stored in the vault.
  void StoreFormats(TDB* db);
  const QStringList& Formats() const { return FFormats; }

  QLabel* Label1;
  QListWidget* FormatsLB;
  QLabel* Label2;
  QLineEdit* CustomEd;
  QLabel* Label3;
  QPushButton* SetDefaultBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* ResetPM;
  QAction* ResetMI;

private:
  void UpdateList();
  void FormatsLBClick();
  void CustomEdChange();
  void SetDefault();
  QString LineText(int index) const;

  QDateTime FNow;
  QStringList FFormats;
  bool FEditing = false;
};

// The entry of the program-wide format list that is inserted without the dialog;
// TDateTimeDialog::StartFormatIndex at start.
int& DefaultDTFormatIndex();

// The moment formatted in a picture of the dialog's syntax.
QString FormatDateTimePicture(const QString& picture, const QDateTime& moment,
                              const TFormatSettings& settings = DefaultFormatSettings());

// The picture the user edits for a format: M the month, m the minutes, tt and t the AM/PM
// designators, the locale's separators in place of "/" and ":", quoted text unquoted.
QString ToWinFormat(const QString& format, const TFormatSettings& settings = DefaultFormatSettings());
// A picture back to a format: everything but the letters M, d, h, m, s, t and y is quoted.
QString ToInternalFormat(const QString& picture);
// A shorthand entry ("t", "tt", "ddddd", "dddddd", "c") as the locale's format; any other
// entry as it is.
QString ExpandDateTimeShorthand(const QString& entry, const TFormatSettings& settings = DefaultFormatSettings());
// The stored list: entries joined by commas, one holding a comma or a double quote in double
// quotes (quotes doubled); reading undoes it.
QString DateTimeFormatsToText(const QStringList& formats);
QStringList DateTimeFormatsFromText(const QString& text);

// The current date and time to insert: in the default format, or with showDialog in the one
// the user picks (empty when the dialog is cancelled). With a vault the list is read from it
// and stored back unless the dialog is cancelled.
QString SelectDateTimeStr(QWidget* owner, bool showDialog, TDB* db = nullptr);
