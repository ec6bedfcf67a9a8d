#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class TFindDialog;
class TRichEditFrame;

// Find and replace on a note's page through the find dialog, for the note window and the notes
// view alike: the page's Find (Ctrl+F), Replace (Ctrl+H) and Find next (F3) commands. The dialog
// is made at the first use, owned by the host's window, and stays for the next searches with
// its history.
class TNoteFind : public QObject
{
  Q_OBJECT

public:
  TNoteFind(TRichEditFrame& frame, QWidget& owner);

  // Opens the dialog at its find or replace page, the selection (of one line) as what to find.
  void Execute(bool replace);
  // Searches again with the dialog's last request, when there is a dialog and a text to find.
  void Next();
  // The dialog, made when there is none yet; not shown.
  TFindDialog& Dialog();

private:
  void OnFind(TFindDialog* sender);

  TRichEditFrame& FFrame;
  QWidget& FOwner;
  QPointer<TFindDialog> FDialog;
  bool FFound = false;
};
