#pragma once

#include <memory>

#include "model/items/ItemTypeSet.h"
#include "model/items/SyncType.h"
#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/WizardFrameDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QListWidget;
class QRadioButton;
class TDB;
class TEdit;
class TiPhoneServer;
class TAndroidServerExt;
class TThreadParam;

// The kinds of data a sync type can carry (contacts, notes, events, to-dos, password entries).
TItemTypes SyncTypeKinds(TSyncType SyncType);
// The kinds the wizard offers for a type: those the type can carry that its run syncs. An own
// server runs as the cloud does, which carries password entries, notes and events so far; a box of another
// kind would sync nothing while the run reported success. The phones' engines carry every kind
// of theirs.
TItemTypes SyncWizardKinds(TSyncType SyncType);
// Whether page 0 shows the events' date range for this type, and the calendar box.
bool SyncWizardShowsDateRange(TSyncType SyncType);
bool SyncWizardShowsCalendars(TSyncType SyncType);
// The days back ("from") and ahead ("to") the date range boxes offer, by index.
inline constexpr int DateRangeFromDays[] = {30, 90, 180, 365, 730, 9125};
inline constexpr int DateRangeToDays[] = {180, 365, 730, 9125};

// Whether the wizard sets up this type in this build; the others have their own commands.
bool SyncWizardOffers(TSyncType SyncType);

// The first port the iPhone and the Android pairing try, and how many after it.
inline constexpr uint16_t iPhoneFirstPort = 21108;
inline constexpr uint16_t AndroidFirstPort = 21114;
inline constexpr int PhonePortTries = 10;

// Sets up one synchronisation: the kinds and the server's address and login (an own server) or
// the pairing of the phone that connects (iPhone, Android), then the name and the schedule. Nothing is
// stored before Finish; the new profile starts once the wizard and its phone server are gone.
class TSyncWizardDialog : public TWizardFrameDialog
{
  Q_OBJECT

public:
  TSyncWizardDialog(TDB& DB, TSyncType SyncType, int OnlyType = -1, QWidget* owner = nullptr);
  // Pairs a phone anew for an existing phone profile (the caller's copy): the wizard opens on
  // its pairing page and, at Finish, gives the profile the accepted phone's id and the port its
  // server found the phone on. The wizard stores nothing; the caller stores the profile.
  TSyncWizardDialog(TDB& DB, TThreadParam& Paired, QWidget* owner = nullptr);
  ~TSyncWizardDialog() override;

  QListWidget* StepList;
  TEdit* URLEd;
  TEdit* LoginEd;
  TEdit* PassEd;
  TCloudKindBoxes Kinds;
  // Under the events box: how far back and ahead events are exchanged, and (Android) the
  // calendar the phone's events go to.
  QWidget* TasksParamPan;
  QComboBox* DateFromCB;
  QComboBox* DateToCB;
  QComboBox* CalendarsCB;
  TEdit* NameEd;
  QWidget* RunPan;
  QCheckBox* SyncNowCB;
  QLabel* NothingLab;
  QLabel* TagText2;
  QWidget* AndrPan;
  TEdit* AndrCompNameEd;
  TEdit* AndrIPsEd;
  QLabel* TagText3;
  QLabel* TagText4;
  QWidget* DirectionPan;
  QRadioButton* Direction1RB;
  QRadioButton* Direction2RB;
  QRadioButton* Direction3RB;
  QCheckBox* AndrAttachmCB;
  QLabel* AndrTextPan;
  QLabel* AndrSyncLab;
  QLabel* LimitsLab;

  // The profile's item types: the ticked kinds, password entries included.
  TItemTypes GetItemTypes() const;
  void UpdateBtn();
  void NextBtnClick() override;
  void PrevBtnClick() override;
  // The stored profile's id; 0 before Finish.
  int32_t ThreadParamId() const { return FidThreadParam; }
  // The pairing server, made on the pairing page; nullptr before.
  TiPhoneServer* iPhoneServer() const { return FiPhoneServer.get(); }
  bool iPhoneDevicePaired() const { return FiPhoneDevicePaired; }
  TAndroidServerExt* AndroidServer() const { return FAndroidServer.get(); }
  bool AndroidDevicePaired() const { return FAndroidDevicePaired; }
  // A link of the pairing text: "ChangePort" asks for the port the iPhone server waits on and
  // moves the server there; any other link is opened by the desktop.
  void TagText2URLClick(const QString& url);

private:
  // The steps of building the window.
  void CreateKindsPage(int OnlyType);
  void CreateEventsPanel(QWidget* Page, QVBoxLayout* Layout);
  // The calendars that can take the phone's events, by account, the default one chosen.
  void LoadCalendars();
  void CalendarsCBSelect();
  void CreatePairingPage();
  void CreateFinishPage();
  void CreateStepList();
  void ArrangeWindow();
  void ConnectCommands();
  void FitStepList();

  void SetSyncParam();
  bool IsPhone() const;
  void StartiPhoneServer();
  // The pairing text with the port the iPhone server waits on.
  void ShowiPhonePort();
  void ChangeiPhonePort();
  void iPhoneOnInfoReceived();
  void StartAndroidServer();
  void AndroidOnInfoReceived();
  // Asks whether to pair the device of that name and id; false for an id that is empty.
  bool AskToPair(int QuestionText, const QString& Device, const QString& ID);
  // The device left before the answer: nothing was paired.
  void PhoneGone();
  // After the answer about the device of that id (TPairAnswer): moves on when paired; true when
  // it left before the answer and another device waits to be asked (NextWaits).
  bool PairAnswered(int Answer, const QString& ID, bool NextWaits);
  // The accepted device left before Finish: the pairing is undone.
  void PairedPhoneLeft();
  // Password entries go to a phone only after the user has read what that reveals.
  void PassCBClick();

  TDB& FDB;
  TSyncType FSyncType;
  int32_t FidThreadParam = 0;
  bool FRunOnClose = false;
  std::unique_ptr<TiPhoneServer> FiPhoneServer;
  bool FiPhoneDevicePaired = false;
  std::unique_ptr<TAndroidServerExt> FAndroidServer;
  bool FAndroidDevicePaired = false;
  // The id of the device the user accepted, taken at the answer: the profile keeps this one.
  QString FPairedID;
  // A pairing question is open: a device announcing itself meanwhile waits for its end.
  bool FAsking = false;
  // The profile a phone is paired anew for; nullptr while a profile is being made.
  TThreadParam* FPairAgain = nullptr;
};

// Pairs a phone anew for the phone profile (the caller's copy, stored by the caller); true when
// a phone was accepted and the profile holds its id.
bool PairPhoneAgain(TDB& DB, TThreadParam& Profile, QWidget* owner);

// Shows the wizard for a type it offers; false for any other type and when cancelled.
bool SynchrWizard(TDB& DB, TSyncType SyncType, int OnlyType = -1);
