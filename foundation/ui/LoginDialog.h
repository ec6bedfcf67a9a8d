#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TEdit;

// Asks for a login and its password, for a server or an account; it belongs to
// the application and blocks all of it.
class TLoginDialog : public QDialog
{
  Q_OBJECT

public:
  explicit TLoginDialog(QWidget* parent = nullptr);

  void Arrange();
  void EditChange();

  QGroupBox* GroupBox1;
  QLabel* Label1;
  TEdit* LoginEd;
  QLabel* Label2;
  TEdit* PasswordEd;
  QCheckBox* RemembCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void reject() override;
};

// Login and password in/out; the remember box starts ticked when a password is
// preset and its state is returned. OK is possible only with both filled in.
// Values change only on OK.
bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, QString& password, bool& remember);
// Without the remember box.
bool InputLogin(const QString& caption, const QString& groupCaption, QString& login, QString& password);
