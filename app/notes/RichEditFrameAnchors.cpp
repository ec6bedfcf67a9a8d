// Anchors on the page: their markers, the items that link to an anchor listed at a press on its
// marker, and copying an anchor's link.
#include "app/notes/RichEditFrame.h"

#include "app/notes/AnchorsDialog.h"
#include "controls/PopListForm.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/AnchorReferences.h"
#include "model/items/ItemURL.h"
#include "model/items/LinkCaptions.h"
#include "foundation/db/Logs.h"
#include "platform/core/Exception.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>

namespace
{
// How near a press must come to a marker's corner, each way, in screen pixels.
constexpr int MarkerReach = 8;

// The markers drawn over the page at its anchors; presses go through to the page.
class TAnchorMarksView : public QWidget
{
public:
  TAnchorMarksView(TRichEditFrame& frame, QWidget* viewport) : QWidget(viewport), FFrame(frame)
  {
    setObjectName("AnchorMarks");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport->installEventFilter(this);
    setGeometry(viewport->rect());
    // The markers follow the text and its scrolling.
    connect(frame.Editor, &QTextEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(frame.Editor->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(frame.Editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched != parent())
      return false;
    if (event->type() == QEvent::Resize)
      setGeometry(parentWidget()->rect());
    else if (event->type() == QEvent::MouseButtonPress)
    {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton)
        FFrame.SRichViewEditMouseDown(mouse->position().toPoint());
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    const int size = SPix(this, 8);
    painter.setPen(QPen(QColor(0, 128, 0), 1));
    painter.setBrush(QColor(0, 160, 0, 160));
    for (const TRichEditFrame::TAnchorMark& mark : FFrame.AnchorMarks())
    {
      // A small flag whose corner is the anchor's place.
      const QPoint corner = mark.Corner;
      painter.drawLine(corner, corner + QPoint(0, size));
      painter.drawPolygon(QPolygon({corner, corner + QPoint(size * 3 / 4, size / 4), corner + QPoint(0, size / 2)}));
    }
  }

private:
  TRichEditFrame& FFrame;
};

// The captions of links to a renamed anchor or tab in the stored texts of the note tabs that
// link to it: the RTF rewritten, the plain text made again from it, each tab stored on its own.
void RewriteNoteTabLinkCaptions(TDB& db, const QStringList& ids, const TLinkCaptionRename& rename)
{
  for (const QString& id : ids)
  {
    const int64_t idTab = id.toLongLong();
    TNoteList notes(db);
    TNoteTab* loaded = LoadNoteTab(notes, idTab);
    if (!loaded || loaded->GetReadOnly())
      continue;
    TNoteTab& tab = *loaded;
    QByteArray rtf = tab.GetFormatedText().data();
    TRichDocument document;
    if (!rename.RewriteRTF(rtf) || !RTFToDocument(rtf, document))
      continue;
    try
    {
      tab.SetContent(TNoteTabContent::PlainTextOf(document), rtf);
      tab.Store(false);
    }
    catch (const Exception& error)
    {
      LogAdd("Link captions not rewritten: " + error.Message());
    }
  }
}
}  // namespace

void TRichEditFrame::CreateAnchorCommands()
{
  new TAnchorMarksView(*this, Editor->viewport());
  SetLinkCaptionRewriter(itNoteTab, RewriteNoteTabLinkCaptions);
  AnchorMI = new QAction(this);
  AnchorMI->setObjectName("AnchorMI");
  SetLangTag(AnchorMI, /*lang*/ 17181);
  connect(AnchorMI, &QAction::triggered, this, [this] { AnchorMIClick(); });
  connect(InsAnchor, &QAction::triggered, this, [this] { InsAnchorExecute(); });
  EditPM->addAction(AnchorMI);
  connect(EditPM, &QMenu::aboutToShow, this, [this] {
    FAnchorItemToCopy = AnchorAt(Editor->textCursor().position());
    AnchorMI->setVisible(FAnchorItemToCopy >= 0);
  });
}

int TRichEditFrame::AnchorAt(int position) const
{
  // The anchor of the character at the caret, else of the one before it.
  for (const int at : {position, position - 1})
  {
    if (at < 0 || at >= FDocument->characterCount() - 1)
      continue;
    QTextCursor cursor(FDocument.get());
    cursor.setPosition(at + 1);
    if (!cursor.charFormat().anchorNames().isEmpty())
    {
      // The run's first character is the anchor's place.
      int start = at;
      while (start > 0)
      {
        cursor.setPosition(start);
        if (cursor.charFormat().anchorNames().isEmpty() || cursor.atBlockStart())
          break;
        --start;
      }
      return start;
    }
  }
  return -1;
}

bool TRichEditFrame::GoToAnchor(int64_t idTab, int32_t idAnchor)
{
  if (!FNote)
    return false;
  const TNoteTabList& tabs = FNote->GetTabs();
  for (int i = 0; i < tabs.Count(); ++i)
    if (tabs.Items(i)->GetidItem() == idTab)
      SelectTab(i);
  if (!CurrentTab() || CurrentTab()->GetidItem() != idTab)
    return false;
  int position = 0;
  for (QTextBlock block = FDocument->begin(); block.isValid() && idAnchor != 0 && position == 0; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (const QTextCharFormat format = it.fragment().charFormat();
          format.isAnchor() && static_cast<int32_t>(format.property(rpAnchorId).toLongLong()) == idAnchor)
      {
        position = it.fragment().position();
        break;
      }
  QTextCursor cursor = Editor->textCursor();
  cursor.setPosition(position);
  Editor->setTextCursor(cursor);
  Editor->ensureCursorVisible();
  return true;
}

QList<TRichEditFrame::TAnchorMark> TRichEditFrame::AnchorMarks() const
{
  QList<TAnchorMark> marks;
  if (!FNote)
    return marks;
  // Only the page's own paragraphs: an anchor in a table cell has no marker to press.
  // Only what the page shows: a long note is not walked at every key and scroll.
  const QRect view = Editor->viewport()->rect();
  const int first = Editor->cursorForPosition(view.topLeft()).block().position();
  const int last = Editor->cursorForPosition(view.bottomRight()).block().position();
  QTextFrame* root = FDocument->rootFrame();
  for (auto frame = root->begin(); !frame.atEnd(); ++frame)
  {
    const QTextBlock block = frame.currentBlock();
    if (!block.isValid() || block.position() < first)
      continue;
    if (block.position() > last)
      break;
    int64_t previous = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      const int64_t id = format.property(rpAnchorId).toLongLong();
      if (format.anchorNames().isEmpty() || id == previous)
      {
        previous = format.anchorNames().isEmpty() ? 0 : id;
        continue;
      }
      previous = id;
      QTextCursor cursor(FDocument.get());
      cursor.setPosition(it.fragment().position());
      const QRect caret = Editor->cursorRect(cursor);
      marks << TAnchorMark{it.fragment().position(), int32_t(id), caret.topLeft()};
    }
  }
  return marks;
}

std::optional<TRichEditFrame::TAnchorMark> TRichEditFrame::AnchorMarkAt(const QPoint& viewportPoint) const
{
  for (const TAnchorMark& mark : AnchorMarks())
  {
    const QPoint distance = viewportPoint - mark.Corner;
    if (std::abs(distance.x()) <= MarkerReach && std::abs(distance.y()) <= MarkerReach)
      return mark;
  }
  return std::nullopt;
}

QString TRichEditFrame::AnchorName(const TAnchorMark& mark) const
{
  QTextCursor cursor(FDocument.get());
  cursor.setPosition(std::min(mark.Position + 1, FDocument->characterCount() - 1));
  const QStringList names = cursor.charFormat().anchorNames();
  return names.isEmpty() ? QString() : names.first();
}

bool TRichEditFrame::SRichViewEditMouseDown(const QPoint& viewportPoint)
{
  const std::optional<TAnchorMark> mark = AnchorMarkAt(viewportPoint);
  return mark && ShowAnchorReferences(*mark, Editor->viewport()->mapToGlobal(viewportPoint));
}

bool TRichEditFrame::ShowAnchorReferences(const TAnchorMark& mark, const QPoint& globalPoint)
{
  const TNoteTab* tab = CurrentTab();
  if (!tab || mark.idAnchor <= 0)
    return false;
  FReferences = AnchorReferences(FNote->GetDB(), AnchorLinkKey(FNote->GetidItem(), tab->GetidItem(), mark.idAnchor));
  if (FReferences.isEmpty())
    return false;
  if (FReferencesPopup)
    delete FReferencesPopup.data();
  auto* popup = new TPopListForm(Editor->viewport());
  popup->setObjectName("ReferencesPopup");
  popup->SetShowAll(true);
  TPopListEntries entries;
  for (int i = 0; i < FReferences.size(); ++i)
    entries << TPopListEntry{FReferences[i].Subject, i};
  popup->SetList(entries);
  connect(popup, &TPopListForm::OnItemSelected, this,
          [this](TPopListForm*, int index, const QString&, qintptr) { OnRefItemSelected(index); });
  FReferencesPopup = popup;
  // Shown once the press is over, so that the press does not close it again.
  QTimer::singleShot(0, popup, [popup, globalPoint] { popup->CheckAndShowList(QString(), globalPoint, SPix(popup, 20)); });
  return true;
}

void TRichEditFrame::OnRefItemSelected(int index)
{
  if (index < 0 || index >= FReferences.size() || !FNote)
    return;
  const TAnchorReference& chosen = FReferences[index];
  TDB& db = FNote->GetDB();
  // A note opens at the first of its tabs that link here.
  ShellOpen(chosen.idTab != 0 ? GetItemLink(db, itNoteTab, chosen.idTab, chosen.idItem)
                              : GetItemLink(db, chosen.ItemType, chosen.idItem, 0));
}

void TRichEditFrame::AnchorMIClick()
{
  if (!FNote || !CurrentTab() || FAnchorItemToCopy < 0)
    return;
  // An anchor gets its id when the tab is stored.
  Store();
  QTextCursor cursor(FDocument.get());
  cursor.setPosition(std::min(FAnchorItemToCopy + 1, FDocument->characterCount() - 1));
  const QTextCharFormat format = cursor.charFormat();
  if (format.anchorNames().isEmpty())
    return;
  const int64_t id = format.property(rpAnchorId).toLongLong();
  CopyLinkToClipboard(GetItemLink(FNote->GetDB(), itAnchor, id, CurrentTab()->GetidItem()), format.anchorNames().first());
}

void TRichEditFrame::InsAnchorExecute()
{
  const TNoteTab* tab = CurrentTab();
  if (!tab || FReadOnly)
    return;
  ShowAnchors(window(), *this, tab->GetidItem());
  TabsTCChange();
}
