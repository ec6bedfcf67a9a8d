#pragma once

#include <QString>

// How code without windows asks the user something. The application installs a prompt
// that shows a message box centred on the active window; tests install their own.
//
// Flags and results keep the message-box numbers the program has always used, so a
// call reads like the message box it stands for: MB_OKCANCEL | MB_ICONERROR → IDOK.
enum : int
{
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_RETRYCANCEL = 0x05,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
};

enum : int
{
  IDOK = 1,
  IDCANCEL = 2,
  IDRETRY = 4,
  IDYES = 6,
  IDNO = 7,
};

class IPrompt
{
public:
  virtual ~IPrompt() = default;
  // Shows text with caption and the buttons and icon of flags; returns the button chosen.
  virtual int MessageBox(const QString& text, const QString& caption, int flags) = 0;

  // The prompts below answer "cancelled" unless the application provides them.

  // Asks for a password (prompt names what it opens); password in/out. False on Cancel.
  virtual bool InputPassword(const QString& prompt, QString& password, const QString& caption);
  // Asks for a server login; login, password and the remember choice in/out. False on Cancel.
  virtual bool InputLogin(const QString& caption, QString& login, QString& password, bool& remember);
  // A question with Yes and No and a "do not show again" box: show becomes false when the box
  // was ticked. True for Yes.
  virtual bool ShowMessage(const QString& caption, const QString& text, bool& show);
  // One answer among two or three (choices: one a line), with a box that applies it to every
  // item still to come when showApplyToAll; choice in: the answer selected at start, out: the
  // one chosen (0, 1 or 2) plus 100 when the box was ticked. False on Cancel.
  virtual bool ChooseOne(const QString& caption, const QString& text, const QString& choices, bool showApplyToAll,
                         int& choice);
};

// The installed prompt (not owned), or none.
void SetPrompt(IPrompt* prompt);
IPrompt* GetPrompt();

// Asks through the installed prompt. With none installed (early start-up, a headless
// run) nobody can answer, so the cautious button is taken: Cancel, or No for Yes/No.
int PromptMessageBox(const QString& text, const QString& caption, int flags);
