#pragma once

#include <QString>

#include "model/items/ItemTypeSet.h"
#include "sync/ui/CloudFrameDialog.h"

class QLabel;
class TDB;
class TEdit;

// Signs in to the maker's cloud service: the login is tested against the service before the
// dialog closes; a refused one shows why and keeps the dialog open.
class TCloudLoginDialog : public TCloudFrameDialog
{
  Q_OBJECT

public:
  explicit TCloudLoginDialog(QWidget* owner = nullptr);

  TEdit* UserNameEd;
  TEdit* PasswordEd;
  QLabel* NameErrLab;
  QLabel* PassErrLab;
  TCloudButton* LoginBtn;
  TCloudButton* ForgotBtn;
  TCloudButton* CreateAccBtn;
  TCloudButton* OptionsBtn;

  // The kinds the profile syncs; 0 hides the options button.
  TItemTypes FItemTypes = 0;
  // The program's own calendar account instead of the service's calendars.
  bool FLocalAccount = true;
  // The vault the create-account wizard stores its profile in; none hides that button.
  TDB* FDB = nullptr;

  // Shows the options button and the create-account button as the fields above ask.
  void UpdateButtons();
  void LoginBtnClick();

private:
  void Arrange();
};

// Signs in and makes the cloud profile of DB: it syncs the kinds this build offers, runs on
// start, on exit and every 60 minutes, and starts at once.
bool CloudLogin(TDB& DB);
// Signs in with the fields filled in, without options; answers the tested login.
bool CloudLogin(QString& UserName, QString& Password);
// The form behind both: also the kinds and the local-account choice (the options button shows
// when ItemTypes is not 0); DB, when given, offers the create-account wizard.
bool CloudLogin(QString& UserName, QString& Password, TItemTypes& ItemTypes, bool& LocalAccount, TDB* DB = nullptr);

enum TCloudLoginTest
{
  cltAccepted,  // also when the service cannot be reached: that is no refusal
  cltRefused,
  cltCancelled
};
// Tests a login against the service while a waiting window over owner offers Cancel; a refused
// login is reported to the user.
TCloudLoginTest TestCloudLogin(QWidget* owner, const QString& UserName, const QString& Password);
