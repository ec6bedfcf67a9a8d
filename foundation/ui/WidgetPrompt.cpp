/*
 * Answers each prompt by running the free dialog function of the same name on the main thread and
 * returning its result to the calling thread. The lambdas capture the caller's arguments by
 * reference, so a dialog writes the password, login or choice straight into the caller's
 * variables. This relies on the caller waiting until the dialog is done.
 */
#include "foundation/ui/WidgetPrompt.h"

#include "foundation/core/MainThreadCall.h"
#include "foundation/ui/LoginDialog.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/PasswordDialog.h"
#include "foundation/ui/RBDialog2.h"

#include <QApplication>

namespace
{
// Runs the prompt on the main thread; a worker waits for it there. Once the program shuts
// down nobody can answer: the worker gets the empty answer (Cancel, No, false).
template <class F>
auto OnMainThread(F&& prompt)
{
  using TResult = decltype(prompt());
  // Starts as 0 or false, which is what the caller gets when the prompt is not run.
  TResult result{};
  MainThreadCall::Synchronize([&] { result = prompt(); });
  return result;
}
}  // namespace

int TWidgetPrompt::MessageBox(const QString& text, const QString& caption, int flags)
{
  // The active window is asked for inside the lambda, so widgets are touched on the main thread
  // only. The leading :: is needed, since the plain name would find this method.
  return OnMainThread([&] { return ::MessageBox(QApplication::activeWindow(), text, caption, flags); });
}

bool TWidgetPrompt::InputPassword(const QString& prompt, QString& password, const QString& caption)
{
  return OnMainThread(
    [&] { return ::InputPassword(QApplication::activeWindow(), prompt, password, caption, 0, false, QString()); });
}

bool TWidgetPrompt::InputLogin(const QString& caption, QString& login, QString& password, bool& remember)
{
  return OnMainThread([&] { return ::InputLogin(caption, QString(), login, password, remember); });
}

bool TWidgetPrompt::ShowMessage(const QString& caption, const QString& text, bool& show)
{
  return OnMainThread([&] { return ::ShowMessage(QApplication::activeWindow(), caption, text, show, 0, 25, 26, {}); });
}

bool TWidgetPrompt::ChooseOne(const QString& caption, const QString& text, const QString& choices, bool showApplyToAll,
                              int& choice)
{
  return OnMainThread([&] { return ::RBDialog2(caption, text, choices, showApplyToAll, choice); });
}
