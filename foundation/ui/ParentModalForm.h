#pragma once

#include <QDialog>

// The base of a dialog that is modal only to the window that opened it: a dialog opened from
// an item window blocks that window alone, so the main window and the other item windows stay
// usable. Dialogs translate themselves (SetLangStr) once their controls are made.
class TParentModalForm : public QDialog
{
  Q_OBJECT

public:
  explicit TParentModalForm(QWidget* owner = nullptr);

  // Shows the dialog and waits until it is answered; returns its modal result (IDOK,
  // IDCANCEL, ... of foundation/core/Prompt.h). Without DoNotCentre the dialog is centred on
  // the window it blocks. The owner is listed in ModalOwners while the dialog is open, and
  // is usable again afterwards also when the dialog's code throws or the dialog is destroyed.
  int ShowParentModal(bool DoNotCentre = false);

  // Closing the window or pressing Escape answers Cancel, as the Cancel button does.
  void reject() override;

  // The width the window's title, with the program's name the frame adds, needs beside the
  // frame's icon and buttons.
  int TitleWidth() const;

protected:
  // A dialog narrower than its title is widened: the window manager would cut the title.
  void showEvent(QShowEvent* event) override;

private:
  // Widens the dialog to its title's width; done before it is centred, so that it is centred
  // at the width it shows with.
  void WidenForTitle();
  // Moves the dialog whole onto its screen.
  void KeepOnScreen();
};
