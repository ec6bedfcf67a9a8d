#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "foundation/ui/AppWindowForm.h"

class QPushButton;
class QTreeWidget;
class TDB;
class TMailRuleEditDialog;
class TMailRuleList;

// Tools > Mail rules: the vault's rules in the order they run, each with its box that switches
// it on or off, and the commands that open the rule editor on a new or the selected rule,
// delete one and move it up or down. The list follows every editor it opened as it closes.
class TMailRulesForm : public TAppWindowForm
{
  Q_OBJECT

public:
  TMailRulesForm(QWidget* Owner, TDB& DB);
  ~TMailRulesForm() override;

  void LoadRules();
  // The editor opened on a new rule or the selected one (nullptr without a selection).
  TMailRuleEditDialog* NewRule();
  TMailRuleEditDialog* EditRule();
  void DeleteRule();
  void MoveRule(bool Up);

  QTreeWidget* RulesVT;
  QPushButton* NewBtn;
  QPushButton* EditBtn;
  QPushButton* DeleteBtn;
  QPushButton* UpBtn;
  QPushButton* DownBtn;
  QPushButton* CloseBtn;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  int32_t SelectedRule() const;
  void UpdateButtons();
  TMailRuleEditDialog* OpenEditor(std::unique_ptr<TMailRuleList> Rules, int32_t idRule);

  TDB& FDB;
  std::unique_ptr<TMailRuleList> FRules;
  bool FLoading = false;
};

// Shows the one rules window of the run (brought forward when open).
TMailRulesForm* ShowMailRules(QWidget* Owner, TDB& DB);
