#pragma once

#include "foundation/core/ItemType.h"
#include "foundation/text/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TDB;
class THistoryList;
class TZELKItem;

// What the properties dialog shows of an item.
struct TItemProperties
{
  TDB* DB = nullptr;
  int64_t idItem = 0;
  QString Subject;
  TDateTime Created;
  TDateTime LastChanged;
};

// The properties of one item: when it was created and last changed, and for the kinds that
// keep previous versions (contacts, contact groups, notes, events, to-dos, password entries)
// the list of those versions, sortable, with Restore.
class TPropertiesDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TPropertiesDialog(QWidget* owner, const TItemProperties& item);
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

  // Opens the options at the page of previous versions.
  static inline std::function<void(QWidget* owner)> OnShowVersionSettings;
  // Opens a previous version in its item's editor, read-only (kinds with such an editor).
  static inline std::function<void(QWidget* owner, TItemType type, int32_t idHistory)> OnPreviewVersion;

  QTabWidget* PageControl1 = nullptr;
  QWidget* GeneralTS = nullptr;
  QWidget* HistoryTS = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* CreatedLab = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* UpdatedLab = nullptr;
  QTreeWidget* HistoryVT = nullptr;
  QLabel* NoHistLab = nullptr;
  QPushButton* PreviewBtn = nullptr;
  QPushButton* RestoreBtn = nullptr;
  QPushButton* SettingsBtn = nullptr;
  QPushButton* OKBtn = nullptr;

private:
  void PrepareHistory();
  void UpdateHistory();
  void UpdateHeader();
  void UpdateButtons();

  TItemProperties FItem;
  std::unique_ptr<THistoryList> FHistory;
  int FSortBy = -2;
};

// Shows the item's properties until the user closes them.
void ShowProperties(QWidget* owner, TZELKItem& item);
