#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <cstdint>

class QComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class TEdit;

// Asks for a password; with a key the user may have it remembered for a while,
// so the next prompt for the same key is answered without asking.
class TPasswordDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TPasswordDialog(QWidget* owner);

  // With a key the remember box and the time list are shown; without, the
  // window is made compact around the prompt and the hint.
  void Arrange(bool withKey);
  void SetAllowEmpty(bool allowEmpty);
  void PasswordEdChange();

  QLabel* Label2;  // the prompt
  QLabel* Label1;
  TEdit* PasswordEd;
  QLabel* Label3;  // the hint
  QCheckBox* RemembCB;
  QComboBox* RemTimeCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  bool FAllowEmpty = false;
};

// A remembered password: valid until EndTime; RemembIndex is the time choice
// last used.
struct TPassword
{
  int64_t ID = 0;
  QString Password;
  TDateTime EndTime;
  int32_t RemembIndex = 0;
};

// Asks for a password; password in/out, changed only on OK. A key other than 0
// lets the user have it remembered (10 minutes, 10 hours or a day): while that
// holds, the call returns the remembered password at once. An empty caption
// keeps the usual one (text 90). The window is centred on the owner control.
bool InputPassword(QWidget* owner, const QString& prompt, QString& password, const QString& caption, int64_t key,
                   bool allowEmpty, const QString& hint);
bool InputPassword(const QString& prompt, QString& password, const QString& caption, int64_t key, bool allowEmpty,
                   const QString& hint);
bool InputPassword(QString& password, const QString& caption);

// The index of the remembered entry with this key, the newest first; -1 for key
// 0 or none.
int IndexOfPassword(int64_t key);
// Forgets every remembered password (when the database closes).
void PasswordsFree();
