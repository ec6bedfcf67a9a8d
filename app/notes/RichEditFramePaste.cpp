// What comes into the page from outside: the clipboard (copy in every format, paste in the order
// that keeps the most of what came, the pictures a pasted page names got off the window's
// thread) and characters picked from the symbol dialog.
#include "app/notes/RichEditFrame.h"

#include "controls/InsertSymbolDialog.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Anchor.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/HTMLImport.h"
#include "richtext/Links.h"
#include "richtext/PictureImport.h"
#include "richtext/RichDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
constexpr int LoadingPictureText = /*lang*/ 439;

IPictureFetcher* GPictureFetcher = nullptr;
}

// What a worker fetching a page's pictures shares with the window: it outlives either.
struct TRichEditFrame::TPictureJob
{
  std::atomic<bool> Cancel = false;
  std::atomic<bool> Done = false;
  TPictureImport Import;
  THttpPictureFetcher Http;
};

IPictureFetcher*& TRichEditFrame::PictureFetcher()
{
  return GPictureFetcher;
}

bool TRichEditFrame::CopyExecute()
{
  const QTextCursor cursor = Editor->textCursor();
  return cursor.hasSelection() && SRVCopyToClipboard(cursor);
}

void TRichEditFrame::PasteExecute()
{
  if (FReadOnly)
    return;
  const QMimeData* source = QGuiApplication::clipboard()->mimeData();
  if (source)
    RichViewEditPaste(*source);
}

bool TRichEditFrame::RichViewEditPaste(const QMimeData& source)
{
  if (FReadOnly || FPictureJob)
    return false;
  QTextCursor cursor = Editor->textCursor();
  const int start = cursor.selectionStart();
  bool pasted = false;
  QByteArray links;
  if (LoadFromMimeData(source, CF_ITEMLINK, links))
  {
    QBuffer stream(&links);
    stream.open(QIODevice::ReadOnly);
    try
    {
      RVInsertLinkFromStream(cursor, stream);
      pasted = true;
    }
    catch (const Exception&)
    {
      // Links that cannot be read: the rest of the data is pasted as if they were not there.
    }
  }
  const bool hasText = !MimeText(source).isEmpty();
  if (!pasted && !hasText && !source.hasHtml() && !source.hasFormat(CF_RTF))
  {
    const QImage picture = MimePicture(source);
    if (picture.isNull())
      return false;
    InsertPicture(cursor, OpaquePicture(picture));
    pasted = true;
  }
  QByteArray html;
  const QPointer<TRichEditFrame> alive(this);
  if (!pasted && LoadFromMimeData(source, CF_HTML, html))
  {
    pasted = PastePage(cursor, CleanClipboardHTML(html));
    // The window may have been closed while the pictures came.
    if (!alive)
      return false;
  }
  if (!pasted)
    pasted = RVPasteWithURLs(cursor, source, false);
  if (!pasted)
    return false;
  Editor->setTextCursor(cursor);
  ScanForMissingFiles(*FDocument);
  Editor->ensureCursorVisible();
  // The pasted text's hashtags become the note's tags.
  QTextCursor pastedText(FDocument.get());
  pastedText.setPosition(std::min(start, cursor.position()));
  pastedText.setPosition(cursor.position(), QTextCursor::KeepAnchor);
  ScanForTags(pastedText.selectedText().replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n'));
  return true;
}

bool TRichEditFrame::PastePage(QTextCursor& cursor, const QString& html)
{
  const std::vector<TPagePicture> pictures = PagePictures(html);
  // Mail pictures come from the vault's attachments, read here on the connection's thread.
  QHash<QString, QByteArray> contentData;
  for (const TPagePicture& picture : pictures)
    if (const QString key = PastedPictureKey(picture.Location);
        FNote && TPictureImport::IsContentIdLocation(picture.Location) && !contentData.contains(key))
      contentData.insert(key, ContentIDPictureData(FNote->GetDB(), picture.Location));
  auto job = std::make_shared<TPictureJob>();
  FPictureJob = job;
  const QPointer<TRichEditFrame> alive(this);
  IPictureFetcher* fetcher = GPictureFetcher ? GPictureFetcher : &job->Http;
  TPastedPictures found;
  {
    // The window goes on painting and offers to stop while the pictures come.
    TStatusText status(200, QString(), GetLangStr(LoadingPictureText), true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (StatusCancelled())
        job->Cancel = true;
      StatusPulse();
      if (job->Done)
        loop.quit();
    });
    std::thread worker([job, pictures, fetcher, contentData, &found] {
      try
      {
        found = job->Import.Import(pictures, *fetcher, job->Cancel, contentData);
      }
      catch (...)
      {
        // Pictures that could not be got leave the page without them; the text still goes in.
      }
      job->Done = true;
    });
    poll.start();
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
  }
  if (!alive)
    return false;
  FPictureJob.reset();
  PasteHTML2(cursor, html, &found);
  return true;
}

void TRichEditFrame::CancelPictureImport()
{
  if (FPictureJob)
    FPictureJob->Cancel = true;
}

bool TRichEditFrame::ImportingPictures() const
{
  return FPictureJob != nullptr;
}

void TRichEditFrame::CopyLinkExecute()
{
  const QTextCursor cursor = Editor->textCursor();
  const TLinkRun link =
    LinkAt(*FDocument, FHintLink >= 0 ? FHintLink : cursor.hasSelection() ? cursor.selectionStart() : cursor.position());
  if (link.Start >= 0)
    CopyLinkToClipboard(link.Target, link.Text);
}

void TRichEditFrame::TabCopyLinkClick()
{
  const TNoteTab* tab = CurrentTab();
  if (!FNote || !tab)
    return;
  CopyLinkToClipboard(FNote->GetItemLink() + u'/' + QString::number(tab->GetidItem()),
                      FNote->GetShortText() + QLatin1String(" (") + tab->FSubject + u')');
}

void TRichEditFrame::InsSymbolExecute()
{
  if (!FNote || FReadOnly)
    return;
  QString fontName = FontsCB ? FontsCB->currentText() : QString();
  int character = 0;
  if (!ShowSymbolDialog(window(), fontName, character, false))
    return;
  const QTextCharFormat previous = Editor->currentCharFormat();
  QTextCharFormat symbol = previous;
  symbol.setFontFamilies({fontName});
  QTextCursor cursor = Editor->textCursor();
  cursor.insertText(QString(QChar(char16_t(character))), symbol);
  Editor->setTextCursor(cursor);
  Editor->setCurrentCharFormat(previous);
}

void TRichEditFrame::TabCopyMIClick()
{
  const TNoteTab* tab = CurrentTab();
  if (!FNote || !tab)
    return;
  const int64_t idTab = tab->GetidItem();
  Store();
  TNoteList notes(FNote->GetDB());
  TNoteTab* copied = LoadNoteTab(notes, idTab, FNote->GetidItem());
  if (!copied)
    return;
  copied->GetAnchors().Load();
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  notes.StoreToStream(stream);
  auto data = std::make_unique<QMimeData>();
  data->setText(notes.GetFullText());
  data->setData(CF_NOTE, stream.data());
  QGuiApplication::clipboard()->setMimeData(data.release());
}

bool TRichEditFrame::RichViewEditDropData(QDropEvent* event, const QPoint& viewportPoint)
{
  const QMimeData* source = event->mimeData();
  if (FReadOnly || !FNote || !source || event->source() == Editor || event->source() == Editor->viewport() ||
      !CanPasteData(source))
    return false;
  // The other program waits for the drop's end, and a page's pictures may take a while.
  auto data = std::make_shared<QMimeData>();
  for (const QString& format : source->formats())
  {
    QByteArray bytes;
    if (LoadFromMimeData(*source, format, bytes))
      data->setData(format, bytes);
  }
  if (source->hasImage() && !data->hasImage())
    data->setImageData(source->imageData());
  event->setDropAction(Qt::CopyAction);
  event->accept();
  QTimer::singleShot(0, this, [this, data, viewportPoint] {
    Editor->setTextCursor(Editor->cursorForPosition(viewportPoint));
    RichViewEditPaste(*data);
  });
  return true;
}
