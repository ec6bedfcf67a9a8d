#pragma once

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QLabel;
class QProgressBar;
class QTimer;
class QPushButton;
class QTreeWidget;
class TDB;
class THistoryList;
class TMailFolder;
class TZELKPageControl;
class TZELKTabSheet;
class TZELKItem;

// What the properties dialog shows of an item.
struct TItemProperties
{
  TDB* DB = nullptr;
  int64_t idItem = 0;
  QString Subject;
  TDateTime Created;
  TDateTime LastChanged;
  int64_t MessageSize = -1;  // a message's size in bytes; -1 for other items
};

// What the properties dialog counts of a mail folder or account.
struct TMailStatistics
{
  bool Account = false;  // an account: all its folders; else one folder
  int64_t id = 0;        // the folder's or the account's id
  QString Name;
  QList<int64_t> Subfolders;  // a folder's descendants, counted apart
  int64_t QuotaUsage = 0;     // kilobytes
  int64_t QuotaLimit = 0;     // kilobytes; 0: no quota
  // A folder's settings: whether it shows its unread count (partly: its subfolders differ),
  // and its clean-up, offered except for the Templates and Archive folders.
  bool FolderSettings = false;
  Qt::CheckState ShowUnread = Qt::Checked;
  bool CleanUpPage = false;
  int32_t DeleteDays = 0;
  bool AutoArchive = true;
};

// The properties of one item: when it was created and last changed, and for the kinds that
// keep previous versions (contacts, contact groups, notes, events, to-dos, password entries)
// the list of those versions, sortable, with Restore.
class TPropertiesDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TPropertiesDialog(QWidget* owner, const TItemProperties& item);
  // A mail folder's or account's statistics, counted when the dialog first shows.
  TPropertiesDialog(QWidget* owner, TDB& db, const TMailStatistics& mail);
  ~TPropertiesDialog() override;

  // The sort of the versions: the 1-based column, negative for descending (-2: newest first).
  int SortBy() const { return FSortBy; }
  // A click on a column header: the same column again flips the direction, another column
  // sorts ascending; only the left button counts.
  void HistoryVTHeaderClick(int column, Qt::MouseButton button);
  void RestoreBtnClick();
  void PreviewBtnClick();
  void SettingsBtnClick();
  bool HasHistoryPage() const;
  // Counts the messages and their size row by row, keeping the window responsive; closing the
  // dialog ends the count at the next row.
  void CountMessages();
  int64_t MessageCount() const { return FCount; }
  // The folder settings as the dialog leaves them.
  bool ShowUnreadChecked() const;
  int32_t DeleteDays() const;
  bool MoveToArchive() const;
  // Escape closes as OK does: a folder's settings are kept either way.
  void reject() override;

  // Called after each counted row (tests close the dialog in the middle).
  static inline std::function<void(TPropertiesDialog& dialog)> OnCountedRow;

  // Opens the options at the page of previous versions.
  static inline std::function<void(QWidget* owner)> OnShowVersionSettings;
  // Opens a previous version in its item's editor, read-only (kinds with such an editor).
  static inline std::function<void(QWidget* owner, TItemType type, int32_t idHistory)> OnPreviewVersion;

  TZELKPageControl* PageControl1 = nullptr;
  TZELKTabSheet* GeneralTS = nullptr;
  TZELKTabSheet* HistoryTS = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* CreatedLab = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* UpdatedLab = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* DeletedLab = nullptr;
  QGroupBox* QuotaGB = nullptr;
  QProgressBar* QuotaPB = nullptr;
  QLabel* QuotaLab = nullptr;
  QCheckBox* ShowUnreadCB = nullptr;
  TZELKTabSheet* AutoArchiveTS = nullptr;
  QRadioButton* NotAtchiveRB = nullptr;
  QRadioButton* ArchiveRB = nullptr;
  QSpinBox* AutoDelUD = nullptr;
  QRadioButton* MoveArchiveRB = nullptr;
  QRadioButton* DeleteRB = nullptr;
  QTreeWidget* HistoryVT = nullptr;
  QLabel* NoHistLab = nullptr;
  QPushButton* PreviewBtn = nullptr;
  QPushButton* RestoreBtn = nullptr;
  QPushButton* SettingsBtn = nullptr;
  QPushButton* OKBtn = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void PrepareHistory();
  void UpdateHistory();
  void UpdateHeader();
  void UpdateButtons();

  void MakeGeneralPage();
  void MakeFolderSettings();
  void ArchiveRBClick();
  void AutoDelEdChange();
  void ShowTotals(const QString& suffix);
  // Adds the rows of the count query with the parameter; false when the dialog was closed.
  bool CountRows(const QString& sql, int64_t id, int64_t& count, int64_t& size);

  TItemProperties FItem;
  TMailStatistics FMail;
  bool FMailMode = false;
  bool FCounted = false;
  int64_t FCount = 0;
  int64_t FSubCount = 0;
  int64_t FSize = 0;
  int64_t FSubSize = 0;
  int FWaitCount = 0;
  QTimer* Timer1 = nullptr;
  std::unique_ptr<THistoryList> FHistory;
  int FSortBy = -2;
};

// Shows the item's properties until the user closes them.
void ShowProperties(QWidget* owner, TZELKItem& item);
// Shows a mail folder's statistics (its messages, those of its subfolders, the quota).
void ShowMailFolderProperties(QWidget* owner, TMailFolder& folder);
