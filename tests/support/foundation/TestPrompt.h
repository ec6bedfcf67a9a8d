#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

#include "foundation/core/Prompt.h"

namespace ZelkTest
{
// Answers the prompts of the code under test from queues and records what was shown. Installed
// for its lifetime.
class TTestPrompt : public IPrompt
{
public:
  TTestPrompt();
  ~TTestPrompt() override;
  TTestPrompt(const TTestPrompt&) = delete;
  TTestPrompt& operator=(const TTestPrompt&) = delete;

  int MessageBox(const QString& Text, const QString& Caption, int Flags) override;
  bool InputPassword(const QString& Prompt, QString& Password, const QString& Caption) override;
  bool InputLogin(const QString& Caption, QString& Login, QString& Password, bool& Remember) override;
  bool ShowMessage(const QString& Caption, const QString& Text, bool& Show) override;
  bool ChooseOne(const QString& Caption, const QString& Text, const QString& Choices, bool ShowApplyToAll,
                 int& Choice) override;

  std::deque<int> MessageAnswers;       // empty: OK for MB_OK, Cancel otherwise
  std::deque<QString> PasswordAnswers;  // empty: the password prompt is cancelled
  std::deque<bool> ShowMessageAnswers;  // empty: No to a question with a do-not-ask box
  QStringList LoginAnswer;              // login, password, "remember" or not; empty: cancelled
  QStringList Messages;                 // every text shown, in order
  QStringList MessageCaptions;          // caption and flags of each message box, in order
  QList<int> MessageFlags;
  int PasswordPrompts = 0;
  // Answers to one-of-several questions: the choice (plus 100 for the apply-to-all box), or -1
  // for Cancel; empty: Cancel. Each question's text, whether its box showed and the choice it
  // offered first are kept.
  std::deque<int> ChoiceAnswers;
  QStringList ChoiceTexts;
  QList<bool> ChoiceApplyToAllShown;
  QList<int> ChoicesOffered;

private:
  IPrompt* FPrevious;
};
}
