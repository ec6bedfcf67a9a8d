#pragma once

#include "foundation/core/Prompt.h"

// The prompts of the program with windows: message boxes centred on the active
// window, the password, login and message windows. A call from a worker thread
// is carried out on the main thread while the worker waits for the answer.
class TWidgetPrompt : public IPrompt
{
public:
  int MessageBox(const QString& text, const QString& caption, int flags) override;
  bool InputPassword(const QString& prompt, QString& password, const QString& caption) override;
  bool InputLogin(const QString& caption, QString& login, QString& password, bool& remember) override;
  bool ShowMessage(const QString& caption, const QString& text, bool& show) override;
  bool ChooseOne(const QString& caption, const QString& text, const QString& choices, bool showApplyToAll,
                 int& choice) override;
};
