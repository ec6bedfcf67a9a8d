#pragma once

#include "foundation/ui/LanguageForm.h"

#include <QString>

class QCloseEvent;
class QKeyEvent;
#include <functional>

// The base of an item window (an entry, event, to-do, note or message editor): a top-level
// window with its own taskbar entry that the user keeps open beside the main window. It is not
// a child window of its owner, so it is neither kept above the owner nor hidden with it; it is
// destroyed with its owner all the same. Given a panel (a control inside a window) as owner,
// the form is docked into it instead.
class TAppWindowForm : public TLanguageForm
{
  Q_OBJECT

public:
  // How an item's window was closed, as its buttons set it.
  enum TModalResult
  {
    mrNone,
    mrOk,
    mrCancel,
    mrNo
  };

  explicit TAppWindowForm(QWidget* owner = nullptr);

  // Adds the tag to the window's item.
  virtual void AddTag(const QString& TagName);
  // Re-applies colours after a theme or colour change.
  virtual void UpdateColors();

  // Shows the window normally and brings it to the foreground.
  void Show();
  // The window has a menu bar.
  bool HasMenu() const;
  // Shows the window application-modal and returns once it is destroyed (it frees itself when
  // it closes).
  void ShowAndWait();
  // How the window was closed.
  TModalResult ModalResult() const { return FModalResult; }

protected:
  // The question before a window with unsaved changes closes (Yes, No, Cancel): Cancel keeps
  // it open, Yes saves first and a failed save keeps it open too. Whether the window may close;
  // Saved tells whether Yes saved it.
  bool MayClose(const QString& Question, const QString& Caption, const std::function<bool()>& Save, bool& Saved);
  // For closeEvent: a window with unsaved changes (Modified) that no button closed asks
  // MayClose's question. False, with the close ignored and the result back at none, when the
  // window stays open; a save the user chose makes the result OK.
  bool CloseAsked(QCloseEvent* Event, bool Modified, const QString& Question, const QString& Caption,
                  const std::function<bool()>& Save);
  // For keyPressEvent: Esc closes the window as Cancel does. Whether Event was that key.
  bool CancelledByEscape(QKeyEvent* Event);

  TModalResult FModalResult = mrNone;
};
