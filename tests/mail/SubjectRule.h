#pragma once

#include <QString>
#include <cstdint>

#include "model/mail/MailRule.h"

// A rule of the list that does Action to messages whose subject holds Text: with the folder
// (a move or copy) and the action's text (tags, a forward's recipients). Stored with the list.
inline TMailRule* AddSubjectRule(TMailRuleList& Rules, const QString& Text, TMailRuleActionKind Action,
                                 int32_t idFolder = 0, const QString& ActionText = {})
{
  TMailRule* Rule = Rules.AddNew();
  Rule->SetName(Text);
  TMailRuleCondition* Condition = Rule->AddNewCondition();
  Condition->Field = mrfSubject;
  Condition->Check = 0;
  Condition->Text = Text;
  TMailRuleAction* Act = Rule->AddNewAction();
  Act->Action = Action;
  Act->idFolder = idFolder;
  Act->Text = ActionText;
  return Rule;
}
