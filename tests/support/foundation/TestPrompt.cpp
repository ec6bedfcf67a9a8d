/*
 * Stands in for the program's prompts: each call notes what the test may want to check, then takes
 * the next answer from its queue. An empty queue gives a fixed default, so a question the test did
 * not expect cannot block it. The prompt that was installed before returns in the destructor.
 */
#include "TestPrompt.h"

namespace ZelkTest
{
TTestPrompt::TTestPrompt() : FPrevious(GetPrompt())
{
  SetPrompt(this);
}

TTestPrompt::~TTestPrompt()
{
  SetPrompt(FPrevious);
}

int TTestPrompt::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
  Messages << Text;
  MessageCaptions << Caption;
  MessageFlags << Flags;
  if (!MessageAnswers.empty())
  {
    const int Answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return Answer;
  }
  // The mask keeps only the button set, so an OK box with an icon flag still answers IDOK.
  return (Flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
}

bool TTestPrompt::InputPassword(const QString&, QString& Password, const QString&)
{
  ++PasswordPrompts;
  // A cancelled prompt has been counted already, and Password keeps the caller's value.
  if (PasswordAnswers.empty())
    return false;
  Password = PasswordAnswers.front();
  PasswordAnswers.pop_front();
  return true;
}

bool TTestPrompt::InputLogin(const QString&, QString& Login, QString& Password, bool& Remember)
{
  if (LoginAnswer.size() < 3)
    return false;
  Login = LoginAnswer[0];
  Password = LoginAnswer[1];
  Remember = LoginAnswer[2] == "remember";
  return true;
}

bool TTestPrompt::ShowMessage(const QString&, const QString& Text, bool&)
{
  Messages << Text;
  if (ShowMessageAnswers.empty())
    return false;
  const bool Answer = ShowMessageAnswers.front();
  ShowMessageAnswers.pop_front();
  return Answer;
}

bool TTestPrompt::ChooseOne(const QString&, const QString& Text, const QString&, bool ShowApplyToAll, int& Choice)
{
  ChoiceTexts << Text;
  ChoiceApplyToAllShown << ShowApplyToAll;
  ChoicesOffered << Choice;
  // A negative answer is used up too: with -1, 2 queued, the first question is cancelled and the
  // second gets 2. Choice is left alone on a cancel.
  if (ChoiceAnswers.empty() || ChoiceAnswers.front() < 0)
  {
    if (!ChoiceAnswers.empty())
      ChoiceAnswers.pop_front();
    return false;
  }
  Choice = ChoiceAnswers.front();
  ChoiceAnswers.pop_front();
  return true;
}
}
