#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "foundation/ui/ComboLoaders.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class TDB;
class TFilterListForm;
class TMailRuleAction;
class TTagsFrame;

// The folder choice of a move, copy or save-attachments row: a button drawn as a closed
// drop-down field (without its arrow for a directory).
class TRuleFolderButton : public QPushButton
{
  Q_OBJECT

public:
  using QPushButton::QPushButton;
  bool ShowArrow = true;

protected:
  void paintEvent(QPaintEvent* Event) override;
};

// The "+" or "-" button at the end of a row of the rule editor.
QToolButton* RuleRowButton(QWidget* Parent, const char* Name, const QString& Text);

// One action row of the rule editor: the action list, the control its code needs (a folder
// picker, a text, the tags, the priority or the category) and the "+" and "-" buttons. Each
// code may be used by one row of a rule only: the list offers the codes no other row uses.
class TMailRuleActionFrame : public QWidget
{
  Q_OBJECT

public:
  // Folders: the accounts' folders for the picker; Accounts' names caption it.
  TMailRuleActionFrame(QWidget* Owner, TDB& DB, const QList<TComboMailAccount>& Folders);
  ~TMailRuleActionFrame() override;

  // Codes in the order the list shows them: 0 to 10, then 12 before 11.
  static QList<int> ListedCodes();

  void SetAction(const TMailRuleAction& Value);
  void GetAction(TMailRuleAction& Value) const;
  // The row holds what its code needs.
  bool Check() const;
  // Offers the codes IsCodeFree answers for, and the row's own.
  void UpdateActions();
  void UpdateCategories(int32_t idSelected);
  void UpdateFolders(const QList<TComboMailAccount>& Folders);
  void ShowFoldersList();
  int Action() const { return FAction; }
  int32_t Folder() const { return FidFolder; }
  // The chosen directory, as a test or the folder browser gives it.
  void SetDirectory(const QString& Path);
  // A folder chosen in the picker.
  void TakeFolder(int32_t idFolder, const QString& Name);
  TFilterListForm* FilterList() const { return FFilterList; }

  QComboBox* ActionsCB;
  TRuleFolderButton* FolderBtn;
  QLineEdit* TextEd;
  TTagsFrame* TagsFrame;
  QComboBox* PriorityCB;
  QComboBox* CategoryCB;
  QToolButton* AddBtn;
  QToolButton* DelBtn;

  std::function<bool(int Code)> IsCodeFree;
  std::function<void()> OnChange;
  std::function<void()> OnAdd;
  std::function<void()> OnDelete;
  // The picker is open: the editor's panels wait for it.
  std::function<void(bool Open)> OnFolderListOpen;
  // The directory choice (by default the folder browser); true when chosen.
  static inline std::function<bool(QWidget* Owner, QString& Path)> ChooseDirectory;

private:
  void ActionsCBChange();
  void FolderBtnClick();
  void Changed();
  QString FolderName(int32_t idFolder) const;

  TDB& FDB;
  QList<TComboMailAccount> FFolders;
  int FAction = 0;
  int32_t FidFolder = 0;
  QString FDirectory;
  TFilterListForm* FFilterList = nullptr;
  bool FFilling = false;
};
