#include "mail/ui/MessageEditForm.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

#include "foundation/text/HTMLText.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

// Canned responses in the compose window: the Insert menu lists them, and the one chosen goes
// in at the caret with its pictures.

void TMessageEditForm::CannedRespSMIPopup(QMenu* Menu)
{
  Menu->clear();
  TTemplateList Responses(FDB);
  Responses.Load(ttCannedResponse);
  for (int I = 0; I < Responses.Count(); ++I)
  {
    const int32_t id = Responses[I]->FidTemplate;
    QAction* Item = Menu->addAction(Responses[I]->FName);
    Item->setData(id);
    connect(Item, &QAction::triggered, this, [this, id] { OnCRClick(id); });
  }
}

void TMessageEditForm::OnCRClick(int32_t idTemplate)
{
  TTemplateList Responses(FDB);
  Responses.Load(ttCannedResponse);
  const TTemplate* Response = Responses.FindTemplate(idTemplate);
  // Deleted meanwhile: nothing goes in.
  if (!Response)
    return;
  const QString Html = Response->FText.Text();
  if (FTextMode)
  {
    // The response stands on lines of its own, in one undo step.
    QTextCursor Cursor = TextEd->textCursor();
    Cursor.beginEditBlock();
    if (!Cursor.atBlockStart())
      Cursor.insertText(QStringLiteral("\n"));
    Cursor.insertText(HTMLToText(Html, false).trimmed());
    if (!Cursor.atBlockEnd())
      Cursor.insertText(QStringLiteral("\n"));
    Cursor.endEditBlock();
    TextEd->setTextCursor(Cursor);
    return;
  }
  TComposeHTMLEdit* Editor = GetHTMLEd();
  TAttachmentList* List = Attachments();
  if (!Editor || !List)
    return;
  // The response's files join the message, each once.
  TAttachmentList Files(FDB, Response->FidTemplate);
  Files.Load(true);
  bool Added = false;
  for (int I = 0; I < Files.Count(); ++I)
  {
    bool Known = false;
    for (int J = 0; J < List->Count() && !Known; ++J)
      Known = (*List)[J]->GetFileName().compare(Files[I]->GetFileName(), Qt::CaseInsensitive) == 0;
    if (Known)
      continue;
    // A copy of its own: the response keeps its file, and the message stores the new one.
    List->AddNew()->Assign(*Files[I], false);
    Added = true;
  }
  if (Added)
  {
    AttachmFilesFrame1->UpdateAttachments();
    AttachmFilesFrame2->UpdateAttachments();
  }
  QString Text = Html;
  while (!Text.isEmpty() && Text.back().isSpace())
    Text.chop(1);
  Editor->InsertHTML(Text);
  MessageChange();
}
