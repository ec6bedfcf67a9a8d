#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/ui/ParentModalForm.h"
#include "model/exchange/CSVTable.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDB;

// The delimited-text import: the file as a grid with one column per field of the file; the
// user names the delimiter, says whether the first line holds captions and, column by column,
// which entry field receives it. Nothing is stored here: OK leaves the mapped table behind.
class TImportCSVDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // Reads the file (raising its error when it cannot) and detects the delimiter. With Contacts
  // the columns go to contact fields, the notes, tags and groups, else to password entry fields.
  TImportCSVDialog(QWidget* owner, TDB& DB, const QString& FileName, bool Contacts = false);
  ~TImportCSVDialog() override;

  // Parses the file again with the delimiter and the captions switch.
  void DelimiterEdChange();
  void FieldsVTFocusChanged();
  void ImportRBClick();
  void FieldNameCBChange();
  // Asks about columns without a field; false keeps the dialog open.
  bool OKBtnClick();

  const TCSVTable& Table() const { return FTable; }
  int FocusedColumn() const { return FFocusedColumn; }
  void FocusColumn(int Column);

  QTableWidget* FieldsVT;
  QLineEdit* DelimiterEd;
  QCheckBox* CaptionsCB;
  QRadioButton* NoImportRB;
  QRadioButton* ImportToRB;
  QComboBox* FieldNameCB;
  QLabel* DelimiterLab;
  QLabel* DateFormatLab;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void ShowTable();
  void UpdateOK();

  QStringList FLines;
  TCSVTable FTable;
  // The vault's field names, and those of its stock fields by id.
  QStringList FFieldNames;
  QHash<int32_t, QString> FStockNames;
  bool FContacts = false;
  int FFocusedColumn = -1;
  bool FUpdating = false;
};
