#pragma once

#include <QSize>
#include <QString>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>

#include "foundation/core/Rect.h"

class TDB;
class IMailView;
class QMenu;
class QTabWidget;
class QVBoxLayout;
class TAttachmFilesFrame;
class TAttachmFrame2;
class QWidget;
class TMailAccount;
class TMailAccountList;
class TMailFolder;
class TMessage;

// Small routines the message window, the compose window and the IMAP queue share.

// The special-folder type above the account's folder (0 Inbox … 7 Archive, TMailFolder's
// GetHighFolderType), as a byte: 0 for no account or a folder the account does not have. The
// account's folders are read first when none are loaded.
uint8_t GetHighFolderType(TMailAccount* Account, int64_t idFolder);

// Rebuilds the character-set submenu: one checkable item per supported set (caption its title,
// data its name), the current one (letter case aside) checked, none for an empty name. Click
// gets the chosen set's name.
void UpdateEncodingsMenu(QMenu* Menu, const QString& CurrentCharSet, const std::function<void(const QString&)>& Click);

// Scales the view's text: font size = Percent × the base font size / 100 and line spacing at
// least that size plus a tenth, both rounded half to even.
void RVSetScale(QTextEdit* View, int Percent);
// The sizes RVSetScale gives (font points, line spacing in points).
struct TRVScale
{
  int FontSize;
  int LineSpacing;
};
TRVScale RVScale(int Percent, int BaseFontSize);
// The two pages of a mail window at the bottom of its layout: the body page, whose layout ends
// in the attachment strip (the window puts its body views above it), and the attachments
// page with the list of the same attachments.
struct TMailPages
{
  QTabWidget* PageControl1;
  QWidget* TextTS;
  QVBoxLayout* TextLayout;
  QWidget* AttachmTS;
  TAttachmFrame2* AttachmFilesFrame1;
  TAttachmFilesFrame* AttachmFilesFrame2;
};
TMailPages MakeMailPages(QWidget* Window, QVBoxLayout* WindowLayout);
// The same into the window's members of those names, with the window's text view of the body
// (plain text, no frame) named Name at the top of the body page; the body page's layout.
template <typename W>
QVBoxLayout* MakeMailPages(W& Window, QVBoxLayout* WindowLayout, QTextEdit*& TextView, const QString& Name)
{
  const TMailPages Pages = MakeMailPages(&Window, WindowLayout);
  Window.PageControl1 = Pages.PageControl1;
  Window.TextTS = Pages.TextTS;
  Window.AttachmTS = Pages.AttachmTS;
  Window.AttachmFilesFrame1 = Pages.AttachmFilesFrame1;
  Window.AttachmFilesFrame2 = Pages.AttachmFilesFrame2;
  TextView = new QTextEdit(Pages.TextTS);
  TextView->setObjectName(Name);
  TextView->setAcceptRichText(false);
  TextView->setFrameShape(QFrame::NoFrame);
  Pages.TextLayout->insertWidget(0, TextView, 1);
  return Pages.TextLayout;
}
// Places a mail window at the run's last bounds of mail windows fitted into the desktop, or,
// before any was sized, at its designed size (unscaled pixels) centred on the main window (the
// screen without one), within the screen's free area with room for the window's frame.
void PlaceMailWindow(QWidget* Window, QSize Designed, const TRect& Bounds);
// Keeps a shown, normal mail window's bounds for the next mail window, unless it was made
// larger than the screen.
void RememberMailWindowBounds(const QWidget* Window, TRect& Bounds);
// The web and mail addresses of the view's text become links (the view's link colour,
// underlined), the text staying as it is.
void LinkURLs(QTextEdit* View);
// The picture at Position (a character of the view's document) becomes Width pixels wide, its
// height in proportion to its own picture, rounded.
void RVResizeImage(QTextEdit* View, int Position, int PictureWidth, int PictureHeight, int Width);

// The Move to and Copy to menus: one submenu per account that keeps folders of its own, its
// folders as a tree, a folder with folders below being a submenu whose first item is the folder
// itself; captions keep their "&". Each folder item is named "Folder<id>"; Current cannot be
// chosen for a move. Click gets the chosen folder.
void FillFolderMenu(QMenu* Menu, TMailAccountList& Accounts, int32_t Current, bool Copy,
                    const std::function<void(int32_t idFolder)>& Click);

// The category menu: no category, then the categories a pick offers with their colours, the
// current one ticked; captions keep their "&". Click gets the chosen id (0 for none).
void FillCategoryMenu(QMenu* Menu, TDB& DB, int32_t Current, const std::function<void(int32_t idCategory)>& Click);

// The mail view, when one is shown; none until the mail module has a view.
void SetMailView(IMailView* View);
IMailView* MailView();

// A message-list row that heads a group (kind 100 to 114, 200 or 222).
bool NodeIsSection(uint8_t Kind);
// The focused folder unless an account is focused.
TMailFolder* GetSelectedFolder(IMailView& View);
// Its special type above it, -1 when none is selected.
int GetSelectedFolderType(IMailView& View);
// The focused message, none for a section row or no focus.
TMessage* GetSelected(IMailView& View);
// TMailFolder's GetType of the folder among the view's accounts, -1 when none.
int GetFolderType(IMailView& View, int64_t idFolder);
// The message after (Forward) or before idMessage in the view's list, skipping section rows;
// 0 at the end of the list, when the message is not listed, or when the selected folder is not
// idFolder.
int64_t GetMessage(IMailView& View, int64_t idFolder, bool Forward, int64_t idMessage);
// After the message selection changed: the preview restarts, the selection tool follows, the
// spam commands are brought up to date.
void MessagesVTFocusChanged(IMailView& View);
// The spam filter applies to the account of the selected folder (the shared folders: when an
// account that uses them has it on).
bool SpamFilterEnabled(IMailView& View);
void MarkAsSpamUpdate(IMailView& View);
void MarkAsNotSpamUpdate(IMailView& View);
