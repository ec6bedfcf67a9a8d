#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The two texts a yes/no field shows for yes and for no; OK needs both.
class TYesNoValuesDialog : public QDialog
{
  Q_OBJECT

public:
  explicit TYesNoValuesDialog(QWidget* parent = nullptr);
  void UpdateButtons();

  QLineEdit* Value1Ed;
  QLineEdit* Value2Ed;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Edits the pair in place; true on OK.
bool EditYesNoValues(QString& value1, QString& value2);
