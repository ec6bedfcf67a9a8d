#pragma once

#include <cstdint>

class QAction;
class QString;
class TMailAccount;
class TMailAccountList;
class TMailFolder;
class TMessage;

// What the message window and the mail commands read of the mail module's view: its folder
// tree (accounts at the top, folders below, one node for the shared folders) and its message
// list (messages, and section rows that head groups of them). The view implements it; until a
// view is set (SetMailView) the paths that ask it are skipped.
class IMailView
{
public:
  virtual ~IMailView() = default;

  // Folder tree: the folder of the focused node, null for an account node or none.
  virtual TMailFolder* FocusedFolder() = 0;
  // The account the focused node stands under: null when the walk up meets the shared-folders
  // node first (SharedNode set) or nothing is focused.
  virtual TMailAccount* FocusedAccount(bool& SharedNode) = 0;
  // Every account the view shows.
  virtual TMailAccountList& ViewAccounts() = 0;

  // Message list, in display order: a row is a message or a section row, whose kind byte is
  // 100 to 114, 200 or 222 (0 for a message).
  virtual int RowCount() = 0;
  virtual uint8_t RowKind(int Row) = 0;
  virtual TMessage* RowMessage(int Row) = 0;
  // The focused row, -1 for none; how many rows are selected.
  virtual int FocusedRow() = 0;
  virtual int SelectedCount() = 0;

  // Busy updating or loading, or hidden: selection changes wait.
  virtual bool IsBusy() = 0;
  // The preview follows the selection after the view's delay.
  virtual void RestartPreviewTimer() = 0;
  // The toolbar item that needs a selected message.
  virtual void EnableSelectionTool(bool Enabled) = 0;
  // The message becomes the focused row when the list shows it (the message window's previous
  // and next follow it there).
  virtual void SelectMessage(int64_t idMessage) { (void)idMessage; }
  // The spam commands and the one toolbar button that shows whichever is visible.
  virtual QAction* MarkAsSpam() = 0;
  virtual QAction* MarkAsNotSpam() = 0;
  virtual void BindSpamButton(QAction* Action, int ImageIndex, const QString& Caption) = 0;
};
