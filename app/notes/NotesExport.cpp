/*
 * Builds one rich text document from a list of notes and hands it back as plain text or HTML.
 * Titles and contents are written through a single cursor that moves along with the text; a
 * formatted tab is first read into a document of its own, adapted there and then inserted as a
 * fragment. Copies of the notes' attachments go into the caller's list while the notes are walked.
 * Only after the last note are the pictures turned into attachments, so they follow the notes' own
 * files in that list.
 */
#include "app/notes/NotesExport.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <vector>

#include "model/items/Attachment.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"

namespace
{
// The tabs a comma list names, by exact id; an empty list names all.
QSet<QString> IdSet(const QString& TabIds)
{
  QSet<QString> Ids;
  // Spaces around an id do not matter: "12, 15," gives the ids 12 and 15, the empty part after the
  // last comma being skipped.
  for (const QString& Id : TabIds.split(u',', Qt::SkipEmptyParts))
    Ids.insert(Id.trimmed());
  return Ids;
}

void Paragraph(QTextCursor& Cursor, const QString& Text, bool PageBreak = false)
{
  // A new document already has one empty block. The first text goes into it, otherwise the export
  // would begin with an empty line.
  if (!Cursor.atStart())
    Cursor.insertBlock();
  if (PageBreak)
  {
    QTextBlockFormat Format = Cursor.blockFormat();
    Format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    Cursor.setBlockFormat(Format);
  }
  else if (Cursor.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_Auto)
  {
    // insertBlock() gives the new block the format of the one before it, page break included.
    // Without this reset each paragraph after a page break would start a page too.
    QTextBlockFormat Format = Cursor.blockFormat();
    Format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    Cursor.setBlockFormat(Format);
  }
  Cursor.insertText(Text);
}

// A tab's formatted text as paragraphs of the export: its pictures taken over under names of
// the tab's own (every tab numbers its pictures alike), its check boxes as the characters that
// show them. False, and nothing inserted, for formatted text that cannot be read here.
bool InsertFormattedTab(QTextCursor& Cursor, QTextDocument& Target, TNoteTab& Tab)
{
  TRichDocument Source;
  if (Tab.GetFormatedText().size() < 2 ||
      !TNoteTabContent::LoadDocument(Tab.GetFormatedText().data(), Tab.GetText(), Source))
    return false;
  // Changes are only collected during the walk and applied after it, because editing the document
  // would upset the block and fragment iterators.
  TFormatChanges Changes;
  std::vector<std::pair<int, bool>> Boxes;
  for (QTextBlock Block = Source.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      if (IsCheckBoxFormat(Format))
        Boxes.emplace_back(Fragment.position(), Format.boolProperty(rpCheckBoxChecked));
      else if (Format.isImageFormat())
      {
        QTextImageFormat Image = Format.toImageFormat();
        // Picture 3 of tab 12 becomes "tab12:3", so it cannot replace picture 3 of another tab in
        // Target. The data is handed over under the same name, as Source ends with this method.
        const QString Name = QStringLiteral("tab%1:%2").arg(Tab.GetidItem()).arg(Image.name());
        Target.addResource(QTextDocument::ImageResource, QUrl(Name),
                           Source.resource(QTextDocument::ImageResource, QUrl(Image.name())));
        Image.setName(Name);
        Changes.emplace_back(Fragment, Image);
      }
    }
  QTextCursor Edit(&Source);
  ApplyFormatChanges(Edit, Changes);
  // From the last box to the first, so that replacing one cannot shift the positions noted for
  // those still to come.
  for (auto Box = Boxes.rbegin(); Box != Boxes.rend(); ++Box)
  {
    Edit.setPosition(Box->first);
    Edit.setPosition(Box->first + 1, QTextCursor::KeepAnchor);
    Edit.insertText(QString(QChar(Box->second ? 0x2611 : 0x2610)), QTextCharFormat());
  }
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertFragment(QTextDocumentFragment(&Source));
  return true;
}

// Every picture of the document becomes an attachment of its own, and its address "cid:" and
// the attachment's id.
void PicturesToAttachments(QTextDocument& Document, TAttachmentList& Attachments)
{
  std::vector<std::pair<QTextFragment, QTextCharFormat>> Changes;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      if (!Fragment.charFormat().isImageFormat())
        continue;
      QTextImageFormat Format = Fragment.charFormat().toImageFormat();
      const QImage Image = Document.resource(QTextDocument::ImageResource, QUrl(Format.name())).value<QImage>();
      QBuffer Data;
      Data.open(QIODevice::ReadWrite);
      Image.save(&Data, "PNG");
      // Saving leaves the buffer at its end; the load has to start at the first byte.
      Data.seek(0);
      TAttachment* Attachment = Attachments.AddNew();
      Attachment->LoadDataFromStream(Data);
      Attachment->SetFileName(QStringLiteral("image%1.png").arg(Attachments.Count()));
      Attachment->FCID = QStringLiteral("cid:") + QString::number(Attachment->FidAttachment);
      Format.setName(Attachment->FCID);
      Changes.emplace_back(Fragment, Format);
    }
  QTextCursor Cursor(&Document);
  ApplyFormatChanges(Cursor, Changes);
}
}

QString NotesExportToText(TDB& DB, const QString& NoteIds, const QString& TabIds, bool AsHTML, bool PageBreaks,
                          TAttachmentList& Attachments)
{
  TNoteList Notes(DB);
  Notes.Load(NoteIds);
  const QSet<QString> Wanted = IdSet(TabIds);
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  for (int N = 0; N < Notes.Count(); ++N)
  {
    TNote& Note = *static_cast<TNote*>(Notes.Get(N));
    // From the second note on: a new page that begins with two empty lines.
    if (N > 0 && PageBreaks)
    {
      Paragraph(Cursor, QString(), true);
      Paragraph(Cursor, QString());
    }
    Paragraph(Cursor, Note.FSubject);
    Note.LoadTabs(false);
    TNoteTabList& Tabs = Note.GetTabs();
    for (int T = 0; T < Tabs.Count(); ++T)
    {
      TNoteTab& Tab = *Tabs.Items(T);
      // A note without a wanted tab still gives its title and its attachments.
      if (!Wanted.isEmpty() && !Wanted.contains(QString::number(Tab.GetidItem())))
        continue;
      Paragraph(Cursor, Tab.FSubject + u':');
      if (AsHTML)
        Tab.LoadFormatedText();
      // InsertFormattedTab inserts nothing when it returns false, so the plain text cannot appear
      // twice. "a\r\nb" gives the paragraphs "a" and "b"; an empty text gives one empty paragraph.
      if (!AsHTML || !InsertFormattedTab(Cursor, Document, Tab))
        for (const QString& Line : Tab.GetText().split(u'\n'))
          Paragraph(Cursor, QString(Line).remove(u'\r'));
      Paragraph(Cursor, QString());
    }
    Paragraph(Cursor, QString());
    TAttachmentList& Own = Note.GetAttachments();
    Own.Load(true);
    for (int A = 0; A < Own.Count(); ++A)
    {
      TAttachment* Copy = Attachments.AddNew();
      Copy->Assign(*Own[A], true);
      Copy->FCID.clear();
    }
  }
  if (!AsHTML)
    return Document.toPlainText();
  // Has to come before toHtml(), which writes each picture's name as its address.
  PicturesToAttachments(Document, Attachments);
  return Document.toHtml();
}
