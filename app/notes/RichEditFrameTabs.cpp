// The tab strip's commands: the tab menu, renaming, adding and deleting tabs, their colour,
// sharing and read-only state, reordering and copying them by dragging, and pasting tabs.
#include "app/notes/RichEditFrame.h"

#include "controls/tabs/CollectionTabControl.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/db/AccessState.h"
#include "app/notes/NotesExport.h"
#include "model/items/Attachment.h"
#include "model/mail/MailText.h"
#include "model/types/Note.h"
#include "services/sendmail/SendMail.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "richtext/RichDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

namespace
{
// Builds the tab strip's hooks and context menu and carries out their commands on the note's tab
// list. Strip events arrive through TTabStripWatch and the strip's callbacks, menu choices through
// actions, and both act on CurrentTab(). Commands that change the list or leave the page usually
// call Store() first, change the tab objects, write them through WriteTabs, and then have ShowTabs
// refill the strip and choose the page. FTabIndex ties strip, list and page together, so it must
// stay right when tabs are added, moved or removed. Menu states are set just before the menu
// opens, but the handlers repeat the tests that matter.
constexpr int DeleteTabQuestion = /*lang*/ 422;
constexpr int QuestionCaption = /*lang*/ 82;

// The strip's pointer events that are the frame's commands: the menu on a right-button release
// over a tab row, renaming on a double click.
class TTabStripWatch : public QObject
{
public:
  // The frame is the watcher's parent and deletes it, so the reference to the frame can't outlive
  // it in normal use.
  TTabStripWatch(TRichEditFrame& frame) : QObject(&frame), FFrame(frame) {}

protected:
  // Returning true ends the event here; false lets the strip handle it as usual.
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched != FFrame.TabsTC)
      return false;
    if (event->type() == QEvent::MouseButtonRelease)
    {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::RightButton)
        return false;
      // Anywhere on a tab row: the tab 10 pixels from the strip's left edge at that height.
      const QPoint at = mouse->position().toPoint();
      if (FFrame.TabsTC->TabAtPos(10, at.y()) < 0 || !FFrame.Note())
        return false;
      // The hit test only decides whether the menu opens. Its entries are set up from
      // CurrentTab(), and this has to happen before the menu is shown.
      FFrame.TabPMPopup();
      FFrame.TabPM->popup(mouse->globalPosition().toPoint());
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick)
    {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      // Here the real x counts, unlike for the right button: a double click beside a tab doesn't
      // start renaming.
      if (mouse->button() != Qt::LeftButton || FFrame.TabsTC->TabAtPos(at.x(), at.y()) < 0)
        return false;
      FFrame.TabRenameMIClick();
      return true;
    }
    return false;
  }

private:
  TRichEditFrame& FFrame;
};

QAction* MenuItem(QMenu& menu, const char* name, int text)
{
  QAction* item = menu.addAction(QString());
  item->setObjectName(name);
  SetLangTag(item, text);
  return item;
}
}  // namespace

void TRichEditFrame::CreateTabCommands()
{
  TabsTC->SetUseColoredTabs(true);
  TabsTC->SetAllowTabDragging(true);
  TabsTC->installEventFilter(new TTabStripWatch(*this));
  TabsTC->SetOnPaintAddButton([](TZELKCustomTabControl&, QPainter& canvas, int, const QRect& rect, bool& handled) {
    // A plus in the strip's text colour.
    const QPoint middle = rect.center();
    // Each arm is a quarter of the shorter side but at least 3: a 24 by 20 button gets arms of 5,
    // one 8 high gets 3 instead of 2.
    const int arm = std::max(3, std::min(rect.width(), rect.height()) / 4);
    canvas.save();
    canvas.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.5));
    canvas.drawLine(middle.x() - arm, middle.y(), middle.x() + arm, middle.y());
    canvas.drawLine(middle.x(), middle.y() - arm, middle.x(), middle.y() + arm);
    canvas.restore();
    handled = true;
  });
  TabsTC->OnAddButtonClick = [this](TZELKCustomTabControl&) { TabAddMIClick(); };
  TabsTC->OnTabEditDone = [this](TZELKCustomTabControl&) { DoneEditTabName(); };
  TabsTC->OnTabOrderChange = [this](TZELKCustomTabControl&, int oldIndex, int newIndex) {
    TabsTCTabOrderChange(oldIndex, newIndex);
  };
  TabsTC->OnDropCopy = [this](TZELKCustomTabControl&) { TabsTCDragDrop(); };

  TabPM = new QMenu(this);
  TabPM->setObjectName("TabPM");
  TabRenameMI = MenuItem(*TabPM, "TabRenameMI", /*lang*/ 421);
  TabPM->setDefaultAction(TabRenameMI);
  connect(TabRenameMI, &QAction::triggered, this, [this] { TabRenameMIClick(); });
  TabDeleteMI = MenuItem(*TabPM, "TabDeleteMI", /*lang*/ 415);
  connect(TabDeleteMI, &QAction::triggered, this, [this] { TabDeleteMIClick(); });
  TabColorMI = TabPM->addMenu(QString());
  TabColorMI->setObjectName("TabColorMI");
  SetLangTag(TabColorMI->menuAction(), /*lang*/ 2001);
  // The colour entries are filled each time this submenu opens, whereas the status entries are
  // filled in TabPMPopup with the rest of the menu.
  connect(TabColorMI, &QMenu::aboutToShow, this, [this] { TabColorMIPopup(); });
  TabPM->addSeparator();
  TabCutMI = MenuItem(*TabPM, "TabCutMI", /*lang*/ 113);
  connect(TabCutMI, &QAction::triggered, this, [this] { TabCutMIClick(); });
  TabCopyMI = MenuItem(*TabPM, "TabCopyMI", /*lang*/ 114);
  connect(TabCopyMI, &QAction::triggered, this, [this] { TabCopyMIClick(); });
  TabCopyLink = MenuItem(*TabPM, "TabCopyLink", /*lang*/ 118);
  connect(TabCopyLink, &QAction::triggered, this, [this] { TabCopyLinkClick(); });
  TabPasteMI = MenuItem(*TabPM, "TabPasteMI", /*lang*/ 115);
  connect(TabPasteMI, &QAction::triggered, this, [this] { TabPasteMIClick(); });
  TabPM->addSeparator();
  TabSendMailMI = MenuItem(*TabPM, "TabSendMailMI", /*lang*/ 17180);
  connect(TabSendMailMI, &QAction::triggered, this, [this] { TabSendMailMIClick(); });
  ConvertToNoteMI = MenuItem(*TabPM, "ConvertToNoteMI", /*lang*/ 1999);
  connect(ConvertToNoteMI, &QAction::triggered, this, [this] { ConvertToNoteExecute(); });
  TabPM->addSeparator();
  TabStatusMI = TabPM->addMenu(QString());
  TabStatusMI->setObjectName("TabStatusMI");
  SetLangTag(TabStatusMI->menuAction(), /*lang*/ 242);
  ReadOnlyMI = MenuItem(*TabPM, "ReadOnlyMI", /*lang*/ 3456);
  ReadOnlyMI->setCheckable(true);
  connect(ReadOnlyMI, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
}

// Runs a write and turns an Exception into a log line, a call of OnStoreError if it is set, and a
// false result. It undoes nothing: changes already made to the tab objects stay, so a caller that
// has added a tab must take it out again itself.
bool TRichEditFrame::WriteTabs(const char* failure, const std::function<void()>& write)
{
  try
  {
    write();
    return true;
  }
  catch (const Exception& error)
  {
    LogAdd(QLatin1String(failure) + QLatin1String(": ") + error.Message());
    if (OnStoreError)
      OnStoreError(error.Message());
    return false;
  }
}

// Counts the tabs the note really has. While a search text is set, the list may hold only some of
// them, so the database is asked instead: a note of 5 tabs with 1 shown counts 5, and that one may
// still be deleted.
int TRichEditFrame::NoteTabCount()
{
  if (!FNote)
    return 0;
  if (FTextToFind.isEmpty())
    return FNote->GetTabs().Count();
  TSQL& SQL = FNote->GetDB().PrepareReadSQL(QStringLiteral("select count(idNoteTab) from NoteTabEditView where idNote=:P0"));
  TStatementCloser closer(SQL);
  SQL.Params(0).SetAsInt64(FNote->GetidItem());
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInteger();
}

void TRichEditFrame::TabPMPopup()
{
  TNoteTab* tab = CurrentTab();
  // False without a tab as well, so code under this flag may use the pointer without a further
  // test.
  const bool writable = tab && !tab->GetReadOnly();
  const int count = NoteTabCount();
  TabRenameMI->setEnabled(writable);
  TabColorMI->menuAction()->setEnabled(writable);
  // The last tab of a note can be neither deleted nor cut; both handlers test this again.
  TabDeleteMI->setEnabled(writable && count > 1);
  TabCutMI->setEnabled(writable && count > 1);
  TabCopyMI->setEnabled(tab != nullptr);
  TabCopyLink->setEnabled(tab != nullptr);
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  // Copied notes or tabs are pasted as tabs, anything else the page accepts goes into the page;
  // TabPasteMIClick makes the same choice.
  TabPasteMI->setEnabled(writable && clipboard && (clipboard->hasFormat(CF_NOTE) || FCanPaste));
  TabSendMailMI->setEnabled(tab != nullptr);
  ConvertToNoteMI->setEnabled(TabsTC->Tabs().Count() > 1);
  TabStatusMI->menuAction()->setVisible(writable);
  if (writable)
  {
    TStatusPick pick;
    pick.Exists = true;
    pick.Status = tab->GetStatus();
    UpdateStatusMenu(TabStatusMI, pick, true, [this](QAction* item) { TabStatusMIClick(ActionTag(item)); });
  }
  // Depends on the network flag alone. Were it tied to writable like the others, a tab once set
  // read-only could not be released again.
  ReadOnlyMI->setEnabled(tab != nullptr && !tab->GetNetworkReadOnly());
  ReadOnlyMI->setChecked(tab && tab->GetReadOnly());
}

// Refills the strip and shows the tab with the given id. If that tab isn't found, the place given
// by index decides, held within the list: index 3 with 3 tabs left shows tab 2.
void TRichEditFrame::ShowTabs(int64_t idTab, int index)
{
  const int found = FillStrip(idTab);
  const int count = FNote ? FNote->GetTabs().Count() : 0;
  // The empty list is dealt with first because std::clamp must not be called with an upper bound
  // below the lower one.
  ShowTab(count == 0 ? -1 : found >= 0 ? found : std::clamp(index, 0, count - 1));
}

void TRichEditFrame::TabRenameMIClick()
{
  TNoteTab* tab = CurrentTab();
  if (tab && !tab->GetReadOnly())
    TabsTC->EditTab(FTabIndex);
}

void TRichEditFrame::DoneEditTabName()
{
  TNoteTab* tab = CurrentTab();
  // The new name is read from the strip at FTabIndex, so that index must exist there.
  if (!tab || FTabIndex >= TabsTC->Tabs().Count())
    return;
  tab->SetSubject(TabsTC->Tabs().Items(FTabIndex).Caption().trimmed());
  WriteTabs("Note tab not renamed", [&] { tab->Store(false); });
  // The strip shows the name the tab holds: a read-only tab keeps its own.
  FillStrip(tab->GetidItem());
  FShowingTabs = true;
  TabsTC->SetTabIndex(FTabIndex);
  FShowingTabs = false;
}

void TRichEditFrame::TabAddMIClick()
{
  // Store() stands last, so it runs only when a tab may be added, and its failure stops the
  // command before the list changes.
  if (!FNote || FNote->GetReadOnly() || !Store())
    return;
  TNoteTab* tab = FNote->GetTabs().AddNew();
  tab->SetStatusReadOnly(FNote->GetStatusReadOnly());
  tab->SetAccess(FNote->FReadAccess);
  tab->SetStatusReadOnly(false);
  if (!WriteTabs("Note tab not added", [&] { tab->Store(false); }))
  {
    // The tab was never written, so it leaves the list again; otherwise the list would hold a tab
    // the database doesn't know.
    FNote->GetTabs().Delete(FNote->GetTabs().IndexOf(tab));
    return;
  }
  ShowTabs(tab->GetidItem(), 0);
  Editor->setFocus();
}

void TRichEditFrame::TabDeleteMIClick()
{
  // Shift deletes at once instead of moving to the trash. The keyboard is asked directly, as the
  // state kept from the last event may be out of date.
  TabDeleteMIClick(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

void TRichEditFrame::TabDeleteMIClick(bool atOnce)
{
  TNoteTab* tab = CurrentTab();
  if (!tab || tab->GetReadOnly() || NoteTabCount() <= 1 || !Store())
    return;
  // A page holding nothing but white space goes without a question; otherwise the user is asked,
  // with or without Shift.
  if (!FDocument->toPlainText().trimmed().isEmpty() &&
      PromptMessageBox(GetLangStr(DeleteTabQuestion), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Kept so that the tab which moves up into the deleted one's place is shown next, or the new
  // last tab if there is none.
  const int index = FTabIndex;
  const bool deleted = WriteTabs("Note tab not deleted", [&] {
    if (atOnce)
      FNote->GetTabs().DeleteItem(tab, false, nullptr, false);
    else
      FNote->GetTabs().MoveToTrash(tab, false);
    // The note's last change is the tab's deletion, also while a search shows some tabs only.
    if (!FTextToFind.isEmpty())
      FNote->Store(false);
  });
  if (!deleted)
    return;
  // The tab is gone from the list: nothing the page shows may be stored into it any more.
  FDocument->setModified(false);
  ShowTabs(0, index);
}

void TRichEditFrame::TabCutMIClick()
{
  TNoteTab* tab = CurrentTab();
  // The same conditions as for deleting are tested before copying, so a refused cut leaves the
  // clipboard alone.
  if (!tab || tab->GetReadOnly() || NoteTabCount() <= 1)
    return;
  TabCopyMIClick();
  // Passing false keeps Shift out of it: a cut tab goes to the trash. If the user declines the
  // question, the copy stays on the clipboard.
  TabDeleteMIClick(false);
}

void TRichEditFrame::TabColorMIPopup()
{
  const TNoteTab* tab = CurrentTab();
  UpdateColorMenu(TabColorMI, tab ? TColor(tab->FColor) : TColor(NoteTabNoColor), TColor(NoteTabNoColor), QString(),
                  [this](QAction* item) { SetTabColor(ActionColor(item)); });
}

void TRichEditFrame::SetTabColor(TColor color)
{
  TNoteTab* tab = CurrentTab();
  if (!tab || tab->GetReadOnly())
    return;
  // More colours starts the dialog at none.
  if (!ChooseMenuColor(color, TColor(NoteTabNoColor)))
    return;
  // Having no colour is written in three ways: clNone from the menu, NoteTabNoColor in the tab,
  // and clWindow in the strip. Each has to be translated at its border.
  tab->SetColor(color == clNone ? NoteTabNoColor : uint32_t(color));
  WriteTabs("Note tab colour not stored", [&] { tab->Store(false); });
  if (FTabIndex < TabsTC->Tabs().Count())
    TabsTC->Tabs().Items(FTabIndex).SetColor(tab->FColor == NoteTabNoColor ? clWindow : TColor(tab->FColor));
}

void TRichEditFrame::TabStatusMIClick(int status)
{
  TNoteTab* tab = CurrentTab();
  if (!tab || tab->GetReadOnly() || !Store())
    return;
  const int64_t idTab = tab->GetidItem();
  // Read before the change, because the end of the method needs to know whether the tab was
  // public.
  const uint8_t old = tab->GetStatus();
  if (status == 2)
    tab->SetAccess(Access::DefReadAccess);
  else
    tab->SetStatus(uint8_t(status));
  const bool stored = WriteTabs("Note tab status not stored", [&] {
    tab->Store(false);
    // A public tab makes its note public: the note's other shared tabs are written again with
    // it.
    if (status == 0)
      for (int i = 0; i < FNote->GetTabs().Count(); ++i)
        if (TNoteTab* other = FNote->GetTabs().Items(i); other != tab && other->GetStatus() != 0)
        {
          // Nothing in these tabs has changed, so they are marked modified by hand. If one of the
          // writes throws, the loop ends there and WriteTabs returns false.
          other->FModified = true;
          other->Store(false);
        }
  });
  if (!stored)
    return;
  if (old == 0 && tab->GetStatus() != 0)
  {
    // A tab made private may no longer be shown.
    FNote->GetTabs().FLoadPrivate = !Params::HidePrivateOf(itNote);
    FNote->LoadTabs(true);
    ShowTabs(idTab, FTabIndex);
  }
}

void TRichEditFrame::ReadOnlyMIClick()
{
  TNoteTab* tab = CurrentTab();
  if (!tab || tab->GetNetworkReadOnly() || !Store())
    return;
  // Flips the tab's own flag rather than reading the menu's check mark, which shows GetReadOnly().
  tab->SetStatusReadOnly(!tab->GetStatusReadOnly());
  WriteTabs("Note tab not stored", [&] { tab->Store(false); });
  UpdateReadOnly();
  UpdateActions();
}

void TRichEditFrame::TabPasteMIClick()
{
  TNoteTab* current = CurrentTab();
  if (!current || current->GetReadOnly() || !Store())
    return;
  const QMimeData* source = QGuiApplication::clipboard()->mimeData();
  QByteArray bytes;
  // Without note data on the clipboard the command becomes an ordinary paste into the page.
  if (!source || !LoadFromMimeData(*source, CF_NOTE, bytes))
  {
    PasteExecute();
    return;
  }
  // Serves only to unpack the clipboard: its notes are not stored, just their tabs are copied. Two
  // notes with 2 and 1 tabs add 3 tabs here.
  TNoteList pasted(FNote->GetDB());
  try
  {
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    pasted.LoadFromStream(stream);
  }
  catch (const Exception& error)
  {
    LogAdd("Note tabs not pasted: " + error.Message());
    return;
  }
  TNoteTabList& tabs = FNote->GetTabs();
  const int before = tabs.Count();
  for (int n = 0; n < pasted.Count(); ++n)
    for (int t = 0; t < pasted.Items(n)->GetTabs().Count(); ++t)
    {
      TNoteTab* copy = tabs.AddNew();
      // Assign would bring along the source tab's order number, so the one given by AddNew is
      // saved and set again.
      const int32_t index = copy->FIndex;
      copy->Assign(*pasted.Items(n)->GetTabs().Items(t), false);
      copy->SetIndex(index);
    }
  if (tabs.Count() == before)
    return;
  // Taken before LoadTabs reads the list anew; the last tab pasted is the one shown.
  const int64_t last = tabs.Items(tabs.Count() - 1)->GetidItem();
  WriteTabs("Note tabs not pasted", [&] { tabs.Store(false); });
  FNote->LoadTabs(true);
  ShowTabs(last, FTabIndex);
}

void TRichEditFrame::TabsTCTabOrderChange(int oldIndex, int newIndex)
{
  if (!FNote)
    return;
  TNoteTabList& tabs = FNote->GetTabs();
  if (oldIndex < 0 || newIndex < 0 || oldIndex >= tabs.Count() || newIndex >= tabs.Count() || oldIndex == newIndex)
    return;
  // Moves the tab by swapping neighbours, so the others keep their order: moving 1 to 3 in A B C D
  // gives A C B D, then A C D B.
  for (int p = oldIndex; p != newIndex; p += newIndex > oldIndex ? 1 : -1)
    tabs.Exchange(p, newIndex > oldIndex ? p + 1 : p - 1);
  // The manual order is renumbered from the moved tab on, after the tab before it.
  const int32_t base = newIndex == 0 ? 0 : tabs.Items(newIndex - 1)->FIndex;
  // If A to D were numbered 1 to 4 and B went to the end, D before it has 4, so B gets 5. Had D
  // moved to place 1 instead, the row A D B C would be numbered on from A's 1 as 2, 3, 4.
  for (int p = newIndex; p < tabs.Count(); ++p)
    tabs.Items(p)->SetIndex(base + (p - newIndex) + 1);
  FTabIndex = newIndex;
  WriteTabs("Note tab order not stored", [&] { tabs.Store(false); });
}

void TRichEditFrame::TabsTCDragDrop()
{
  TNoteTab* tab = CurrentTab();
  if (!tab || !FNote || FNote->GetReadOnly() || !Store())
    return;
  TNoteTab* copy = FNote->GetTabs().AddNew();
  // As when pasting, the new tab's own order number has to survive Assign.
  const int32_t index = copy->FIndex;
  copy->Assign(*tab, false);
  copy->SetIndex(index);
  if (!WriteTabs("Note tab not copied", [&] { copy->Store(false); }))
  {
    FNote->GetTabs().Delete(FNote->GetTabs().IndexOf(copy));
    return;
  }
  ShowTabs(copy->GetidItem(), FTabIndex);
}

void TRichEditFrame::TabSendMailMIClick()
{
  const TNoteTab* tab = CurrentTab();
  if (!tab || !Store())
    return;
  TDB& db = FNote->GetDB();
  // A mail account's compose window takes HTML; the desktop's mail program gets the text.
  const bool asHTML = GetDefMailAccount(db) != 0;
  // Handed to the export together with the body and then to SendMail, so it must live until the
  // mail has been passed on.
  TAttachmentList attachments(db, 0);
  const QString body = NotesExportToText(db, QString::number(FNote->GetidItem()), QString::number(tab->GetidItem()),
                                         asHTML, false, attachments);
  // Nothing is written to the tab here; WriteTabs is used for its handling of a failure.
  WriteTabs("Note tab not sent", [&] { SendMail(&db, FNote->FSubject, body, false, QString(), &attachments); });
}
