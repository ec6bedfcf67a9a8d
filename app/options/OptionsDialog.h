#pragma once

#include "app/options/DictTable.h"
#include "app/options/ShortCutList.h"
#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDatabase;
class TThreadParam;
class TThreadParamList;

// The page shown when the options dialog last closed: a page's name or a cloud profile's id.
inline QString LastOptionsPage;
// Where dictionaries are downloaded from: this address + "download/dict/<code>.zip". The web
// site's address unless changed.
QString DictDownloadBase();
void SetDictDownloadBase(const QString& base);

// The program's settings dialog: a tree of pages at the left, the page at the right. It reads
// the settings when it opens and writes them on OK or Apply; the caller saves the settings file
// and applies them. With a database it also shows its cloud sync profiles and prunes and deletes
// its previous versions.
class TOptionsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // Page indexes, in the tree's order; the sync profile page has no node of its own.
  enum TPage
  {
    pgGeneral,
    pgAutoSave,
    pgBackup,
    pgShortCuts,
    pgSpelling,
    pgAppearance,
    pgPrevVersions,
    pgSync,
    PageCount
  };
  static const char* const PageNames[PageCount];

  // DB may be null: no database is open.
  TOptionsDialog(QWidget* owner, TDatabase* DB, const QString& StartPage);
  ~TOptionsDialog() override;

  // The page shown, and for the sync page the profile's id.
  int CurrentPage() const;
  int32_t CurrentProfileId() const;
  // Focuses the node of the page (or of the profile, with pgSync).
  void ShowPage(int page, int32_t profileId = 0);

  bool FChanged = false;
  bool FThreadsUpdate = false;
  bool FNeedReopen = false;
  bool FThemeChanged = false;
  // Apply stored the settings: the caller applies them while the dialog stays open.
  std::function<void()> OnApply;

  QTreeWidget* ContentsVT;
  QStackedWidget* Pages;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* ApplyBtn;

  // General
  QCheckBox* MinimizeCB;
  QCheckBox* AutoRunCB;
  QCheckBox* MinOnCloseCB;
  QCheckBox* DisableTooltipsCB;
  QCheckBox* StoreStatisticsCB;
  QCheckBox* PassClearCBCB;
  QSpinBox* PassClearCBUD;
  QCheckBox* PassShowIconCB;
  QCheckBox* PassShowPassCB;
  QCheckBox* PassAutoGenCB;
  QCheckBox* SyncFullLogsCB;
  // A master password set on a vault without one takes the legacy form older versions read.
  QCheckBox* CompatibleVaultsCB;
  QLabel* LogsFolderLbl;
  // Auto-save
  QCheckBox* AutoSaveCB;
  QSpinBox* AutoSaveUD;
  QCheckBox* MinimSaveCB;
  // Backup
  QCheckBox* BackupFolderCB;
  QComboBox* BackupFolderTypeCB;
  QLineEdit* SelFolderEd;
  QPushButton* BrowseBtn;
  QCheckBox* BackupOnlineCB;
  QComboBox* BackupServiceCB;
  QPushButton* BackupAuthBtn;
  QSpinBox* BackupIntUD;
  QSpinBox* BackupCopUD;
  QLabel* BackupLastLbl;
  QLabel* BackupSizeLbl;
  QPushButton* BackupBtn;
  QTimer* BackupTimer;
  // Shortcuts
  QTreeWidget* ShortCutsVT;
  QLineEdit* ShortCutHK;
  QPushButton* ShortCutNoneBtn;
  QPushButton* ShortCutResetBtn;
  QPushButton* ShortCutDisableBtn;
  // Spelling
  QCheckBox* SpellCheckCB;
  QListWidget* DictionariesLB;
  QListWidget* AvailDictsLB;
  QPushButton* DictDownloadBtn;
  // Appearance
  QComboBox* FontSizeCB;
  QComboBox* GridLinesColorCB;
  QPushButton* GridLinesDefaultBtn;
  QComboBox* AlternateLinesColorCB;
  QPushButton* AlternateLinesDefaultBtn;
  QComboBox* ThemeCB;
  QTableWidget* FontPreview;
  // Previous versions
  QCheckBox* PrevVerDaysCB;
  QSpinBox* PrevVerDaysUD;
  QCheckBox* PrevVerStepsCB;
  QSpinBox* PrevVerStepsUD;
  QPushButton* PrevVerDelBtn;
  // Sync profile
  QLineEdit* SyncLoginEd;
  QLineEdit* SyncPassEd;
  QCheckBox* OnStartCB;
  QCheckBox* OnExitCB;
  QCheckBox* RunEveryCB;
  QSpinBox* RunEveryUD;
  QPushButton* SyncDeleteBtn;

  // The handlers, public so that the flows can be driven step by step.
  // OK: stores the settings and closes; Apply stores them and lets the caller apply them.
  void OKBtnClick();
  // Stores every setting from its control; false when the cloud space warning kept the dialog
  // open and nothing was stored.
  bool SaveSettings();
  void ApplyBtnClick();
  void UpdateButtons();
  void BackupFolderRBClick();
  void UpdateBackupAuthBtn();
  void UpdateBackupInfo();
  void BackupBtnClick();
  void BackupAuthBtnClick();
  // Checks the cloud space for the planned copies; true when it warned (and the settings must
  // not be stored yet).
  bool BackupWarning(bool Forced);
  void ShortCutHKChange(uint16_t shortCut);
  void ShortCutNoneBtnClick();
  void ShortCutResetBtnClick();
  void ShortCutDisableBtnClick();
  void UpdateDicts();
  void UpdateAvailDicts();
  void DictDownloadBtnClick();
  void PrevVerDelBtnClick();
  void SyncDeleteBtnClick();
  const TShortCutList& ShortCutList() const { return FShortCuts; }
  const TDictTable& DictTable() const { return FAvListDB; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QWidget* MakeGeneralPage();
  QWidget* MakeAutoSavePage();
  QWidget* MakeBackupPage();
  QWidget* MakeShortCutsPage();
  QWidget* MakeSpellingPage();
  QWidget* MakeAppearancePage();
  QWidget* MakePrevVersionsPage();
  QWidget* MakeSyncPage();
  void MakeContents();
  void SetParams();
  void FillColorLists();
  void UpdateShortCutsTree();
  void ShortCutsVTFocus();
  void ShortCutsVTKeyDown(QKeyEvent* event);
  void ShortCutsVTKeyUp(QKeyEvent* event);
  void ColorCBSelect(QComboBox* combo, QPushButton* defaultBtn);
  void ColorDefaultClick(QComboBox* combo, QPushButton* defaultBtn, bool grid);
  void UpdateFontPreview();
  void ContentsVTFocusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void SyncParamsLoad(TThreadParam* param);
  void SyncParamsStore(TThreadParam* param);
  void AvailDictsLBClickCheck(int row);
  bool HasCloudCredentials() const;
  QString DatabaseFileName() const;

  TDatabase* FDB;
  bool FSetParams = true;
  bool FSyncParamChanged = false;
  bool FBackupChanged = false;
  int FWorkMax = 0;
  uint16_t FPendingShortCut = 0;
  std::unique_ptr<TThreadParamList> FThreadParams;
  TThreadParam* FSelectedThreadParam = nullptr;
  TDictTable FAvListDB;
  TShortCutList FShortCuts;
  QString FStartPage;
};

struct TOptionsResult
{
  bool Changed = false;     // OK or Apply stored the settings
  bool NeedReopen = false;  // always false
  bool ThemeChanged = false;
  bool ThreadsUpdate = false;  // the sync scheduler must reload its profiles
};

// Shows the options dialog modally on the page named by StartPage (a page's name such as
// "SpellingTS", or a cloud profile's id), the page of the last visit when it is empty.
TOptionsResult ShowOptions(QWidget* owner, TDatabase* DB, const QString& StartPage = {},
                           const std::function<void()>& OnApply = {});
