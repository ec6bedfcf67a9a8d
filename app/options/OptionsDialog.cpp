/*
 * Runs the options dialog from building its pages to handing the outcome back to the caller. The
 * pages share one TOptionsState, whose Loading flag keeps the filling of controls from counting as
 * edits. Each tree node carries a page index and a profile id, and a change of the current node
 * switches the page and moves a sync profile's data between the page and FThreadParams. OK and
 * Apply both go through SaveSettings, while ShowOptions collects the flags it leaves once the
 * dialog has closed.
 */
#include "app/options/OptionsDialog.h"

#include "app/shell/ModuleHost.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "sync/threads/SyncThreadList.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
constexpr int OptionsCaptionText = /*lang*/ 1400;
constexpr int ApplyText = /*lang*/ 1403;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
// Indexed by TPage. The last entry is 0 because the sync page gets no node of its own: its nodes
// show the profiles' names.
constexpr int PageTexts[TOptionsDialog::PageCount] = {
  /*lang*/ 1404, /*lang*/ 1407, /*lang*/ 1412, /*lang*/ 1449,
  /*lang*/ 1551, /*lang*/ 1597, /*lang*/ 8597, 0};

constexpr int PageRole = Qt::UserRole;
// The profile's id, or 0 on the node of an ordinary page; the handlers tell the two kinds apart by
// this.
constexpr int ProfileRole = Qt::UserRole + 1;

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}
}  // namespace

// In the order of TPage. The names serve as object names, as start page names and as the value
// kept in LastOptionsPage, so renaming one breaks callers that open the dialog on it.
const char* const TOptionsDialog::PageNames[PageCount] = {"GeneralTS",  "AutoSaveTS",   "BackupTS",       "ShortCutsTS",
                                                          "SpellingTS", "AppearanceTS", "PrevVersionsTS", "SyncTS"};

TOptionsDialog::TOptionsDialog(QWidget* owner, TDatabase* DB, const QString& StartPage)
  : TParentModalForm(owner), FStartPage(StartPage.isEmpty() ? LastOptionsPage : StartPage)
{
  FState.DB = DB;
  FState.OnChanged = [this] { UpdateButtons(); };
  // An owner that is no module host, or a null one, leaves the list empty. It has to be filled
  // before the general page is made, whose constructor reads it.
  if (auto* host = dynamic_cast<IModuleHost*>(owner))
    FState.Modules = host->Modules();
  setObjectName("OptionsDialog");
  SetTag(this, -OptionsCaptionText);
  setSizeGripEnabled(true);

  ContentsVT = new QTreeWidget(this);
  ContentsVT->setObjectName("ContentsVT");
  ContentsVT->setHeaderHidden(true);
  ContentsVT->setRootIsDecorated(false);
  ContentsVT->setIndentation(0);
  ContentsVT->setFixedWidth(SPix(this, 170));
  Pages = new QStackedWidget(this);
  Pages->setObjectName("Pages");
  General = new TGeneralOptionsPage(FState);
  AutoSave = new TAutoSaveOptionsPage(FState);
  Backup = new TBackupOptionsPage(FState);
  ShortCuts = new TShortCutsOptionsPage(FState);
  Spelling = new TSpellingOptionsPage(FState);
  Appearance = new TAppearanceOptionsPage(FState);
  PrevVersions = new TPrevVersionsOptionsPage(FState);
  SyncProfile = new TSyncProfileOptionsPage(FState);
  SyncProfile->OnDelete = [this] { SyncDeleteBtnClick(); };
  // Must follow TPage, since the position in the stack is used as the page index by
  // ContentsVTFocusChanged and CurrentPage. The pages are made without a parent; the stack takes
  // ownership when they are added.
  TOptionsPage* const pages[PageCount] = {General,  AutoSave,   Backup,       ShortCuts,
                                          Spelling, Appearance, PrevVersions, SyncProfile};
  for (int page = 0; page < PageCount; ++page)
  {
    pages[page]->setObjectName(PageNames[page]);
    Pages->addWidget(pages[page]);
  }

  OKBtn = NewButton(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = NewButton(this, "CancelBtn", CancelText);
  ApplyBtn = NewButton(this, "ApplyBtn", ApplyText);
  connect(OKBtn, &QPushButton::clicked, this, &TOptionsDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TOptionsDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, &TOptionsDialog::ApplyBtnClick);

  auto* top = new QHBoxLayout;
  top->addWidget(ContentsVT);
  top->addWidget(Pages, 1);
  auto* buttons = DialogLayout::ButtonRow({OKBtn, CancelBtn, ApplyBtn});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(SPix(this, 720), SPix(this, 500));

  // Opening: colours of the page tree, the database's profiles and previous versions.
  const bool dark = Params::IsZELKDarkTheme();
  ContentsVT->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; }").arg(dark ? "#262626" : "#FAFAFA"));
  // Without an open database FThreadParams stays null, and the code for profiles is skipped
  // wherever that is tested.
  if (FState.DB && FState.DB->Connected())
  {
    FThreadParams = std::make_unique<TThreadParamList>(*FState.DB);
    FThreadParams->LoadAll();
    // Both limits at 0 mean "keep every version" (DeleteItemsHistory), never "keep none".
    DeleteItemsHistory(*FState.DB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  }
  // The order matters from here. Translated corrects a caption that SetLangStr has just set, and
  // the pruning above comes before the pages load, so that the previous versions page counts what
  // is left.
  SetLangStr(this);
  General->Translated();
  MakeContents();
  for (TOptionsPage* page : SettingsPages())
    page->Load();
  // Cleared only after the tree has chosen its first node and the pages are filled; earlier, those
  // changes would enable Apply without any edit.
  FState.Loading = false;
  ApplyBtn->setEnabled(false);
}

TOptionsDialog::~TOptionsDialog() = default;

std::vector<TOptionsPage*> TOptionsDialog::SettingsPages() const
{
  return {General, AutoSave, Backup, Appearance, Spelling, ShortCuts, PrevVersions};
}

void TOptionsDialog::MakeContents()
{
  QTreeWidgetItem* focus = nullptr;
  // Stops before pgSync. The profiles are added after the previous versions node, the last page,
  // so they stand at the end of the tree as top-level nodes too.
  for (int page = 0; page < pgSync; ++page)
  {
    auto* node = new QTreeWidgetItem(ContentsVT, {GetLangStr(PageTexts[page])});
    node->setData(0, PageRole, page);
    node->setData(0, ProfileRole, 0);
    if (FStartPage == PageNames[page])
      focus = node;
    if (page == pgPrevVersions && FThreadParams)
      for (int i = 0; i < FThreadParams->Count(); ++i)
      {
        TThreadParam* param = FThreadParams->Get(i);
        // The cloud's profiles and the phones', whose page unpairs or pairs the phone again.
        if (param->FSyncType != stZELKCloud && param->FSyncType != stiPhone && param->FSyncType != stAndroid)
          continue;
        auto* profile = new QTreeWidgetItem(ContentsVT, {param->FName});
        profile->setData(0, PageRole, int(pgSync));
        profile->setData(0, ProfileRole, param->FidThreadParam);
        // A start page such as "17" selects the profile with id 17.
        if (FStartPage == QString::number(param->FidThreadParam))
          focus = profile;
      }
  }
  for (int i = 0; i < ContentsVT->topLevelItemCount(); ++i)
    ContentsVT->topLevelItem(i)->setSizeHint(0, QSize(0, SPix(this, 26)));
  // Connected before the first node is chosen, so that this choice already shows its page. When
  // FStartPage matches nothing, for example because the remembered profile is gone, the first page
  // is taken.
  connect(ContentsVT, &QTreeWidget::currentItemChanged, this, &TOptionsDialog::ContentsVTFocusChanged);
  ContentsVT->setCurrentItem(focus ? focus : ContentsVT->topLevelItem(0));
}

int TOptionsDialog::CurrentPage() const
{
  return Pages->currentIndex();
}

int32_t TOptionsDialog::CurrentProfileId() const
{
  const QTreeWidgetItem* node = ContentsVT->currentItem();
  return node ? node->data(0, ProfileRole).toInt() : 0;
}

// Both values must match, so pgSync needs the id of a listed profile; without a match the current
// node stays.
void TOptionsDialog::ShowPage(int page, int32_t profileId)
{
  for (int i = 0; i < ContentsVT->topLevelItemCount(); ++i)
  {
    QTreeWidgetItem* node = ContentsVT->topLevelItem(i);
    if (node->data(0, PageRole).toInt() == page && node->data(0, ProfileRole).toInt() == profileId)
      ContentsVT->setCurrentItem(node);
  }
}

void TOptionsDialog::ContentsVTFocusChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
  // The page is shared by the profiles, so the edits of the one being left are saved to its object
  // before the next one is loaded over them. This changes only the list in memory; SaveSettings
  // writes it to the database.
  if (previous && FSelectedThreadParam && previous->data(0, ProfileRole).toInt() != 0)
    SyncProfile->StoreProfile(FSelectedThreadParam);
  FSelectedThreadParam = nullptr;
  if (!current)
    return;
  const int page = current->data(0, PageRole).toInt();
  Pages->setCurrentIndex(page);
  if (page == pgSync && FThreadParams)
  {
    FSelectedThreadParam = FThreadParams->FindParam(current->data(0, ProfileRole).toInt());
    if (FSelectedThreadParam)
      SyncProfile->LoadProfile(FSelectedThreadParam);
  }
}

void TOptionsDialog::SyncDeleteBtnClick()
{
  QTreeWidgetItem* node = ContentsVT->currentItem();
  if (!node || !FSelectedThreadParam)
    return;
  // Deleted on OK; until then only flagged.
  FSelectedThreadParam->SetSyncType(stUnknown);
  // Cleared before the node goes: taking out the current node moves the focus, and
  // ContentsVTFocusChanged would otherwise store the page into the profile just flagged.
  FSelectedThreadParam = nullptr;
  const int index = ContentsVT->indexOfTopLevelItem(node);
  // takeTopLevelItem hands the node to the caller, which must delete it. The node before it
  // becomes current: after removing index 7, the first profile, that is index 6, the previous
  // versions page.
  delete ContentsVT->takeTopLevelItem(index);
  ContentsVT->setCurrentItem(ContentsVT->topLevelItem(std::max(0, index - 1)));
  ApplyBtn->setEnabled(true);
}

void TOptionsDialog::UpdateButtons()
{
  if (!FState.Loading)
    ApplyBtn->setEnabled(true);
}

void TOptionsDialog::OKBtnClick()
{
  if (SaveSettings())
    done(IDOK);
}

bool TOptionsDialog::SaveSettings()
{
  // Asked before any page is stored, so a refusal leaves all settings as they were.
  if (Backup->WarnBeforeStore())
    return false;
  for (TOptionsPage* page : SettingsPages())
    page->Store();
  // Only ever raised, so a theme changed with Apply is still reported when a later OK changes
  // nothing more.
  if (Appearance->ThemeChanged())
    FThemeChanged = true;
  // Sync profiles: deleted ones go now, the others are stored.
  if (FThreadParams)
  {
    // The profile on display has not lost the focus, so its edits are still only in the controls.
    if (FSelectedThreadParam)
      SyncProfile->StoreProfile(FSelectedThreadParam);
    // The ids are gathered first because deleting while walking the list by index could skip
    // entries.
    std::vector<int32_t> deleted;
    for (int i = 0; i < FThreadParams->Count(); ++i)
      if (FThreadParams->Get(i)->FSyncType == stUnknown)
        deleted.push_back(FThreadParams->Get(i)->FidThreadParam);
    for (const int32_t id : deleted)
      FThreadParams->DeleteParam(id);
    FThreadParams->Store(false);
    FState.DB->ExecWriteSQL(1, QStringLiteral("delete from ThreadView where SyncType=0"), false);
    FThreadsUpdate = true;
    // A phone paired again is served by its profile's thread started anew with the new id.
    for (const int32_t id : SyncProfile->TakePairedAgain())
      if (FThreadParams->FindParam(id))
        RestartThread(*FState.DB, id);
  }
  // Stays set when the user cancels after Apply, as the settings have been stored by then.
  FChanged = true;
  ApplyBtn->setEnabled(false);
  return true;
}

void TOptionsDialog::ApplyBtnClick()
{
  if (!SaveSettings())
    return;
  // Lets pending events through, such as the repaint of the disabled button, before the caller's
  // work begins.
  QCoreApplication::processEvents();
  if (OnApply)
    OnApply();
}

void TOptionsDialog::hideEvent(QHideEvent* event)
{
  const QTreeWidgetItem* node = ContentsVT->currentItem();
  if (node)
  {
    const int profile = node->data(0, ProfileRole).toInt();
    // A profile is remembered by its id and a page by its name, the two forms MakeContents
    // compares with FStartPage.
    LastOptionsPage = profile != 0 ? QString::number(profile) : QString(PageNames[node->data(0, PageRole).toInt()]);
  }
  TParentModalForm::hideEvent(event);
}

TOptionsResult ShowOptions(QWidget* owner, TDatabase* DB, const QString& StartPage,
                           const std::function<void()>& OnApply)
{
  // The dictionaries installed in earlier runs join the list the first time it is shown.
  static bool dictionariesLoaded = false;
  if (!dictionariesLoaded)
  {
    // Done before the dialog is built. The flag is set after the call, so an exception here means
    // another try next time.
    Spell().LoadInstalled(Params::Options.SpellNotActiveDict);
    dictionariesLoaded = true;
  }
  TOptionsDialog dialog(owner ? owner : ApplicationMainForm(), DB, StartPage);
  dialog.OnApply = OnApply;
  dialog.ShowParentModal();
  TOptionsResult result;
  result.Changed = dialog.FChanged;
  result.NeedReopen = dialog.FNeedReopen;
  result.ThemeChanged = dialog.FThemeChanged;
  result.ThreadsUpdate = dialog.FThreadsUpdate;
  // Waits until the dialog has closed, even when Apply stored the profiles earlier.
  if (result.ThreadsUpdate)
    ThreadsUpdate();
  return result;
}
