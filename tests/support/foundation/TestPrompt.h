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

  std::deque<int> MessageAnswers;       // empty: OK for MB_OK, Cancel otherwise
  std::deque<QString> PasswordAnswers;  // empty: the password prompt is cancelled
  std::deque<bool> ShowMessageAnswers;  // empty: No to a question with a do-not-ask box
  QStringList LoginAnswer;              // login, password, "remember" or not; empty: cancelled
  QStringList Messages;                 // every text shown, in order
  QStringList MessageCaptions;          // caption and flags of each message box, in order
  QList<int> MessageFlags;
  int PasswordPrompts = 0;

private:
  IPrompt* FPrevious;
};
}
