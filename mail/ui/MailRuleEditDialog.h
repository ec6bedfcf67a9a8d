#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ComboLoaders.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class TDB;
class TGPComboBox;
class TMailRule;
class TMailRuleActionFrame;
class TMailRuleCondition;
class TMailRuleList;

// One condition row of the rule editor: the field, the check, the value (or the account) and
// the "+" and "-" buttons.
class TMailRuleCondRow : public QWidget
{
  Q_OBJECT

public:
  explicit TMailRuleCondRow(QWidget* Parent);

  // The field of the row (a custom header is 7) and the header's name.
  int Field() const;
  QString HeaderName() const;
  int Check() const;
  bool ValueShown() const;

  TGPComboBox* FieldCB;
  QComboBox* CheckCB;
  QLineEdit* ValueEd;
  QComboBox* AccountCB;
  QToolButton* AddBtn;
  QToolButton* DelBtn;
  // The field the check list was built for.
  int FBuiltField = -1;
  // The entry selected before the field list opened.
  QString FRemembered;
};

// The window that edits one mail rule: its name, all or any conditions, incoming or outgoing
// mail, the spam filter, the condition rows and the action rows; with a folder given it can
// run the saved rule on that folder at once. It frees itself, the rule list it was given and
// its rows when it closes.
class TMailRuleEditDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  // Rule belongs to Rules, which the window takes over. idFolder 0 hides the run-now choice;
  // -1 preselects the default account's Inbox.
  TMailRuleEditDialog(QWidget* Owner, TDB& DB, TMailRule* Rule, std::unique_ptr<TMailRuleList> Rules,
                      int32_t idFolder);
  ~TMailRuleEditDialog() override;

  // Built once on the first show; tests call it before.
  void FormShow();
  TMailRuleCondRow* AddCondFrame(const TMailRuleCondition* Condition);
  TMailRuleActionFrame* AddActionFrame(int Code);
  void DeleteCondFrame(TMailRuleCondRow* Row);
  void DeleteActionFrame(TMailRuleActionFrame* Frame);
  bool ActionIdIsFree(int Code) const;
  // The first code in the list's order that no row uses; -1 when all are used.
  int GetNextFreeActionId() const;
  bool CheckCondition(const TMailRuleCondRow& Row) const;
  // Validation and naming after every change.
  void OnChange();
  void OnCondChange(TMailRuleCondRow& Row);
  void OnCondFieldDropDown(TMailRuleCondRow& Row);
  void OnCondFieldCloseUp(TMailRuleCondRow& Row);
  // Saves; false, with the window open, when a size is not a whole number.
  bool OKBtnClick();

  const std::vector<TMailRuleCondRow*>& CondRows() const { return FCondRows; }
  const std::vector<TMailRuleActionFrame*>& ActionFrames() const { return FActionFrames; }
  TMailRule* Rule() const { return FRule; }

  QLabel* NameLbl;
  QLineEdit* NameEd;
  QComboBox* MatchCB;
  QComboBox* ApplyToCB;
  QCheckBox* NoSpamFilterCB;
  QCheckBox* RunNowCB;
  QComboBox* FoldersCB;
  QSplitter* Splitter;
  QWidget* CondPanel;
  QWidget* BottomPanel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The header list editor (by default the list dialog): the names in and out, index the
  // chosen one; true on OK.
  static inline std::function<bool(QWidget* Owner, QStringList& Headers, int& Index)> EditHeaders;
  // Starts the run on a folder after a save (by default on a worker with its progress shown).
  static inline std::function<void(TDB& DB, int32_t idFolder, int32_t idRule)> RunOnFolder;

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void FillFieldList(TMailRuleCondRow& Row, const QString& HeaderName);
  void FillChecks(TMailRuleCondRow& Row, int OldCheck);
  void UpdateRowButtons();
  QString ConditionName(const TMailRuleCondRow& Row) const;
  void FitBottomPanel();

  TDB& FDB;
  TMailRule* FRule;
  std::unique_ptr<TMailRuleList> FRules;
  int32_t FidFolder;
  bool FShown = false;
  bool FNameByUser = false;
  bool FSettingName = false;
  QList<TComboMailAccount> FAccounts;
  int32_t FidDefAccount = 0;
  std::vector<TMailRuleCondRow*> FCondRows;
  std::vector<TMailRuleActionFrame*> FActionFrames;
  QVBoxLayout* FCondLayout;
  QVBoxLayout* FActionLayout;
};

// Opens the editor for Rule of Rules without waiting (see the window). The window.
TMailRuleEditDialog* EditMailRuleNonModal(QWidget* Owner, TDB& DB, TMailRule* Rule,
                                          std::unique_ptr<TMailRuleList> Rules, int32_t idFolder);

// A new rule made from a stored message: From contains its sender's address, Subject equals its
// subject and, outside Sent and with more than one account, the account equals its account;
// all must match, and it is for outgoing mail when the message lies in Sent. The rule is added
// to Rules unsaved.
TMailRule* RuleFromMessage(TDB& DB, TMailRuleList& Rules, int64_t idMessage);

// The editor on a new rule made from the stored message (RuleFromMessage), in a list of every
// rule, with the message's folder offered for a run at once; nullptr when the message is gone.
TMailRuleEditDialog* EditRuleFromMessage(TDB& DB, int64_t idMessage);
