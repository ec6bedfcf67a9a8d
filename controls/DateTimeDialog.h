#pragma once

#include "foundation/text/DateTexts.h"
#include "foundation/ui/ParentModalForm.h"

#include <QDateTime>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// The formats the date and time are inserted in: each shown as the current moment formatted,
// the default one marked. Formats use the picture letters d, m, y, h, n, s, t, c and am/pm,
// "/" and ":" for the locale's separators and text in single quotes as it is.
class TDateTimeDialog : public TParentModalForm
{
  Q_OBJECT

public:
  static const QStringList DefaultFormats;
  // The entry of DefaultFormats that is the default when the program starts.
  static const int StartFormatIndex;

  explicit TDateTimeDialog(QWidget* owner = nullptr);

  // The moment, the formats and the list, the default one selected.
  void Prepare();
  // The moment in the selected format; empty without a selection.
  QString SelectedText() const;

  QLabel* Label1;
  QListWidget* FormatsLB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  QDateTime FNow;
  QStringList FFormats;
};

// The entry of the program-wide format list that is inserted without the dialog;
// TDateTimeDialog::StartFormatIndex at start.
int& DefaultDTFormatIndex();

// The moment formatted in a picture of the dialog's syntax.
QString FormatDateTimePicture(const QString& picture, const QDateTime& moment,
                              const TFormatSettings& settings = DefaultFormatSettings());

// The current date and time to insert: in the default format, or with showDialog in the one
// the user picks (empty when the dialog is cancelled).
QString SelectDateTimeStr(QWidget* owner, bool showDialog);
