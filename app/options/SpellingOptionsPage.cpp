/*
 * Chooses the dictionaries in use and fetches or removes others. The left list mirrors the
 * dictionaries loaded in Spell(), and its ticks are applied in Store; the right list mirrors
 * FAvListDB, where a tick marks a row for download or removal. Those marks are carried out by the
 * download button at once, without waiting for Store. UpdateDicts rebuilds the left list and then
 * the right one, whose states depend on what is installed. FState.Loading is set while the code
 * fills the lists, so that its own changes are not taken for clicks.
 */
#include "app/options/SpellingOptionsPage.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DictionaryArchive.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/Scaling.h"
#include "platform/http/HttpDownload.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <future>

namespace
{
constexpr int InstallingDictsText = /*lang*/ 735;
constexpr int DictStatesText = /*lang*/ 738;
constexpr int NoDictionaryText = /*lang*/ 739;

// The available dictionaries: the name, and from 60 % of the width on, after a line, the
// state of the row.
class TAvailDictsDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyleOptionViewItem nameOption(option);
    // For a row 200 wide starting at 0, the split is at 120: the name gets 0 to 119 and the state
    // the rest.
    const int split = option.rect.left() + option.rect.width() * 6 / 10;
    nameOption.rect.setRight(split - 1);
    QStyledItemDelegate::paint(painter, nameOption, index);
    QRect stateRect = option.rect;
    stateRect.setLeft(split);
    // The base class painted the selection in the narrowed name part alone, so the state part
    // needs its own background.
    if (option.state & QStyle::State_Selected)
      painter->fillRect(stateRect, option.palette.highlight());
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(split, option.rect.top(), split, option.rect.bottom());
    painter->setPen(
      option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // The state's number selects the part of the text, so the order of the states in TDictTable
    // and of the parts in the text must agree.
    painter->drawText(stateRect.adjusted(SPix(6), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      GetLangSubStr(DictStatesText, index.data(Qt::UserRole).toInt()));
    painter->restore();
  }
};

// Empty means that no other address was set, and the product's web address is used.
QString g_DictDownloadBase;
}  // namespace

QString DictDownloadBase()
{
  return g_DictDownloadBase.isEmpty() ? Params::ProductInfo[Params::piWebAddress] : g_DictDownloadBase;
}

void SetDictDownloadBase(const QString& base)
{
  g_DictDownloadBase = base;
}

TSpellingOptionsPage::TSpellingOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  SpellCheckCB = NewCheckBox("SpellCheckCB", /*lang*/ 1579);
  DictionariesLB = new QListWidget(this);
  DictionariesLB->setObjectName("DictionariesLB");
  AvailDictsLB = new QListWidget(this);
  AvailDictsLB->setObjectName("AvailDictsLB");
  // The view does not take ownership of a delegate; the parent passed here deletes it.
  AvailDictsLB->setItemDelegate(new TAvailDictsDelegate(AvailDictsLB));
  DictDownloadBtn = NewButton("DictDownloadBtn", /*lang*/ 2419);
  connect(SpellCheckCB, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(DictionariesLB, &QListWidget::itemChanged, this, [this] { Changed(); });
  // itemChanged also fires when code sets an item's data, flags or tick, hence the test for
  // Loading.
  connect(AvailDictsLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!FState.Loading)
      AvailDictsLBClickCheck(AvailDictsLB->row(item));
  });
  connect(DictDownloadBtn, &QPushButton::clicked, this, &TSpellingOptionsPage::DictDownloadBtnClick);

  auto* lists = new QGridLayout;
  lists->addWidget(NewLabel(/*lang*/ 1552), 0, 0);
  lists->addWidget(NewLabel(/*lang*/ 1553), 0, 1);
  // Without a dictionary nothing is marked: the page says why.
  NoDictionaryLbl = NewLabel(NoDictionaryText);
  NoDictionaryLbl->setObjectName("NoDictionaryLbl");
  NoDictionaryLbl->setWordWrap(true);
  lists->addWidget(DictionariesLB, 1, 0);
  lists->addWidget(NoDictionaryLbl, 2, 0);
  lists->addWidget(AvailDictsLB, 1, 1);
  lists->addWidget(DictDownloadBtn, 2, 1, Qt::AlignRight);
  lists->setColumnStretch(0, 2);
  lists->setColumnStretch(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SpellCheckCB);
  layout->addLayout(lists, 1);
}

// Rebuilds the left list from the loaded dictionaries, with the name from the table of available
// ones or, for a dictionary not in it, one decoded from its language.
void TSpellingOptionsPage::UpdateDicts()
{
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  DictionariesLB->clear();
  const TDictionaries& installed = Spell().Dictionaries();
  for (int i = 0; i < installed.Count(); ++i)
  {
    const TDictionary* dictionary = installed.Get(i);
    const int row = FAvListDB.IndexOfFile(dictionary->Language());
    auto* item = new QListWidgetItem(row >= 0 ? FAvListDB.DisplayName(row) : DecodeDictName(dictionary->Language()),
                                     DictionariesLB);
    // Store finds the dictionary again by this value, as the item's text is a display name.
    item->setData(Qt::UserRole, dictionary->Language());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(dictionary->GetActive() ? Qt::Checked : Qt::Unchecked);
  }
  NoDictionaryLbl->setVisible(installed.Count() == 0);
  FState.Loading = wasSetting;
  UpdateAvailDicts();
}

// Rebuilds the right list one item per table row in the same order. The click handler uses the
// item's row as the table index, so this list must not be sorted or filtered.
void TSpellingOptionsPage::UpdateAvailDicts()
{
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  // Compares the table with what is installed now, so marks not yet carried out are dropped and
  // the button goes off below.
  FAvListDB.ResetStates(Spell().Dictionaries());
  AvailDictsLB->clear();
  for (int i = 0; i < FAvListDB.Count(); ++i)
  {
    auto* item = new QListWidgetItem(FAvListDB.DisplayName(i), AvailDictsLB);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FAvListDB.Checked(i) ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, int(FAvListDB.Row(i).State));
  }
  DictDownloadBtn->setEnabled(false);
  FState.Loading = wasSetting;
}

void TSpellingOptionsPage::AvailDictsLBClickCheck(int row)
{
  if (row < 0 || row >= FAvListDB.Count())
    return;
  QListWidgetItem* item = AvailDictsLB->item(row);
  FAvListDB.SetChecked(row, item->checkState() == Qt::Checked);
  const bool wasSetting = FState.Loading;
  FState.Loading = true;
  // Changing the data fires itemChanged again; Loading keeps that from coming back into this
  // method.
  item->setData(Qt::UserRole, int(FAvListDB.Row(row).State));
  FState.Loading = wasSetting;
  DictDownloadBtn->setEnabled(FAvListDB.HasChanges());
}

// Carries out the marks in two passes: the first removes dictionaries and counts the downloads,
// the second fetches and loads them. The count has to be known before the status display opens.
void TSpellingOptionsPage::DictDownloadBtnClick()
{
  DictDownloadBtn->setEnabled(false);
  TSpell& spell = Spell();
  const QString folder = spell.DictionaryFolder();
  int downloads = 0;
  for (int i = 0; i < FAvListDB.Count(); ++i)
  {
    const TDictTable::TRow& row = FAvListDB.Row(i);
    if (row.State == TDictTable::dsRemove)
    {
      const int index = spell.Dictionaries().IndexOfDictionary(row.FileName);
      // The system's dictionaries belong to its packages: the program cannot remove them, and
      // they would be back at the next start. Unticked, one is switched off instead, for good.
      if (index >= 0 && spell.Dictionaries().Get(index)->Folder() != folder)
      {
        spell.Dictionaries().SetActive(row.FileName, false);
        Params::Options.SpellNotActiveDict = spell.Dictionaries().GetNotActiveDictStr();
        continue;
      }
      // Unloaded now, while the files are merely listed for deletion at the next start.
      if (index >= 0)
        spell.Dictionaries().Delete(index);
      // A loaded dictionary's files may still be open: they go at the next start.
      for (const char* extension : {".aff", ".dic"})
        if (!Params::Files.DeleteOnStartup.contains(folder + row.FileName + extension))
          Params::Files.DeleteOnStartup << folder + row.FileName + extension;
    }
    else if (row.State == TDictTable::dsDownload)
      ++downloads;
  }
  if (downloads > 0)
  {
    ShowStatus(GetLangStr(InstallingDictsText), downloads, true);
    for (int i = 0; i < FAvListDB.Count(); ++i)
    {
      const TDictTable::TRow& row = FAvListDB.Row(i);
      if (row.State != TDictTable::dsDownload)
        continue;
      StatusText(FAvListDB.DisplayName(i) + "...");
      // Already loaded, so there is nothing to fetch.
      if (spell.Dictionaries().IndexOfDictionary(row.FileName) >= 0)
        continue;
      // A dictionary removed earlier in this run is still listed for deletion; left there, its
      // files would vanish at the next start.
      for (const char* extension : {".aff", ".dic"})
        Params::Files.DeleteOnStartup.removeAll(folder + row.FileName + extension);
      try
      {
        // Both files may still be there, for instance after a removal in this run. Then the
        // download is skipped and they are just loaded.
        if (!QFileInfo(folder + row.FileName + ".aff").isFile() || !QFileInfo(folder + row.FileName + ".dic").isFile())
        {
          // The transfer runs on a worker so that the window stays alive and Cancel reaches it.
          std::atomic<bool> cancel{false};
          THttpLimits limits;
          limits.ConnectTimeoutMs = 10000;
          limits.ReadTimeoutMs = 30000;
          limits.TotalTimeoutMs = 600000;
          limits.MaxBytes = MaxDictionaryArchiveTotal;
          // The worker reads the flag through this pointer, so the flag must outlive it. It does
          // even when an exception leaves the block: transfer is declared later, is destroyed
          // first, and its destructor waits for the worker.
          limits.Cancel = &cancel;
          const QString url =
            IncludeTrailingPathDelimiter(DictDownloadBase()) + "download/dict/" + row.DownloadCode + ".zip";
          auto transfer = std::async(std::launch::async, [url, limits] { return HttpGet(url, limits); });
          while (transfer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
          {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // This just asks the transfer to stop; the loop still waits until HttpGet has
            // returned.
            if (StatusCancelled())
              cancel = true;
          }
          const THttpResult result = transfer.get();
          // Asked again because Cancel may come after the last turn of the loop. The dictionary's
          // files are deleted, and the break gives up the remaining downloads too; those loaded
          // before stay.
          if (cancel || StatusCancelled())
          {
            DeleteFiles(folder, row.FileName + ".*");
            break;
          }
          if (!result.Ok)
            throw ESpellError(result.Error);
          ExtractDictionaryArchive(result.Body, folder);
          // Cancel during unpacking: the files just written go before anything loads them.
          if (StatusCancelled())
          {
            DeleteFiles(folder, row.FileName + ".*");
            break;
          }
        }
        spell.Load(row.FileName);
      }
      catch (const Exception& error)
      {
        // The status display makes way for the message and comes back, as the loop goes on with
        // the next dictionary.
        HideStatus();
        PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
        ShowStatus(GetLangStr(InstallingDictsText), downloads, true);
      }
    }
    HideStatus();
  }
  // Editors open behind the dialog mark their words against the new list.
  emit Notifier().SpellDictChanged();
  // Both lists now show what was really installed; a download that failed is no longer marked.
  UpdateDicts();
}

void TSpellingOptionsPage::Load()
{
  SpellCheckCB->setChecked(Params::Options.SpellCheckModules & 0x400);
  UpdateDicts();
}

void TSpellingOptionsPage::Store()
{
  // One bit of a shared mask: 0x401 becomes 0x001 when unticked, and the other bits stay as they
  // are.
  if (SpellCheckCB->isChecked())
    Params::Options.SpellCheckModules |= 0x400;
  else
    Params::Options.SpellCheckModules &= ~0x400;
  for (int i = 0; i < DictionariesLB->count(); ++i)
    Spell().Dictionaries().SetActive(DictionariesLB->item(i)->data(Qt::UserRole).toString(),
                                     DictionariesLB->item(i)->checkState() == Qt::Checked);
  // Taken after the loop, since the string is made from the states just set.
  Params::Options.SpellNotActiveDict = Spell().Dictionaries().GetNotActiveDictStr();
}
