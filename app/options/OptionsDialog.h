#pragma once

#include "app/options/AppearanceOptionsPage.h"
#include "app/options/AutoSaveOptionsPage.h"
#include "app/options/BackupOptionsPage.h"
#include "app/options/GeneralOptionsPage.h"
#include "app/options/OptionsPage.h"
#include "app/options/PrevVersionsOptionsPage.h"
#include "app/options/ShortCutsOptionsPage.h"
#include "app/options/SpellingOptionsPage.h"
#include "app/options/SyncProfileOptionsPage.h"
#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <functional>
#include <memory>

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDatabase;
class TThreadParam;
class TThreadParamList;

// The page shown when the options dialog last closed: a page's name or a cloud profile's id.
inline QString LastOptionsPage;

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

  TGeneralOptionsPage* General;
  TAutoSaveOptionsPage* AutoSave;
  TBackupOptionsPage* Backup;
  TShortCutsOptionsPage* ShortCuts;
  TSpellingOptionsPage* Spelling;
  TAppearanceOptionsPage* Appearance;
  TPrevVersionsOptionsPage* PrevVersions;
  TSyncProfileOptionsPage* SyncProfile;

  // The handlers, public so that the flows can be driven step by step.
  // OK: stores the settings and closes; Apply stores them and lets the caller apply them.
  void OKBtnClick();
  // Stores every setting from its control; false when the cloud space warning kept the dialog
  // open and nothing was stored.
  bool SaveSettings();
  void ApplyBtnClick();
  void UpdateButtons();
  void SyncDeleteBtnClick();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  void MakeContents();
  void ContentsVTFocusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  // The pages in the order they are filled and stored.
  std::vector<TOptionsPage*> SettingsPages() const;

  TOptionsState FState;
  std::unique_ptr<TThreadParamList> FThreadParams;
  TThreadParam* FSelectedThreadParam = nullptr;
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
