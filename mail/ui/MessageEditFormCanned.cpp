#include "mail/ui/MessageEditForm.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

#include "foundation/text/HTMLText.h"
#include "foundation/ui/LangControls.h"
#include "mail/html/ComposeHTML.h"
#include "mail/ui/CannedRespDialog.h"
#include "mail/ui/ComposePictures.h"
#include "mail/ui/ReportedStep.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

// Canned responses in the compose window: the Insert menu lists them, and the one chosen goes
// in at the caret with its pictures; the body can be saved as a response, and the responses
// are managed in their dialog.

namespace
{
constexpr int SaveAsResponseText = /*lang*/ 6225;
constexpr int ManageCannedText = /*lang*/ 6226;
}  // namespace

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
    connect(Item, &QAction::triggered, this, [this, id] { Reported([this, id] { OnCRClick(id); }); });
  }
  Menu->addSeparator();
  Menu->addAction(SaveAsResponse);
  Menu->addAction(ManageCannedResponses);
}

void TMessageEditForm::CreateCannedCommands()
{
  SaveAsResponse = new QAction(this);
  SaveAsResponse->setObjectName(QStringLiteral("SaveAsResponse"));
  SetLangTag(SaveAsResponse, SaveAsResponseText);
  connect(SaveAsResponse, &QAction::triggered, this, [this] { Reported([this] { SaveAsResponseExecute(); }); });
  ManageCannedResponses = new QAction(this);
  ManageCannedResponses->setObjectName(QStringLiteral("ManageCannedResponses"));
  SetLangTag(ManageCannedResponses, ManageCannedText);
  connect(ManageCannedResponses, &QAction::triggered, this,
          [this] { Reported([this] { ManageCannedResponsesExecute(); }); });
}

void TMessageEditForm::SaveAsResponseExecute()
{
  if (FTextMode)
  {
    const QFont& Font = ComposeFont();
    const QString Html = QStringLiteral("<DIV style=\"COLOR:black;FONT-SIZE:%1pt;FONT-FAMILY:%2\">%3</DIV>")
                           .arg(Font.pointSize())
                           .arg(GetHTMLFontNames(Font.family()).toHtmlEscaped(), TextToHTMLBody(TextEd->toPlainText()));
    ManageResponses(this, FDB, Html, nullptr);
    return;
  }
  TComposeHTMLEdit* Editor = GetHTMLEd();
  TAttachmentList* List = Attachments();
  if (!Editor || !List)
    return;
  // Pictures pasted or inserted become the inline attachments the response takes along.
  QString Html = Editor->InnerHTML();
  StoreHTMLImages(Html, *List, false, FInsertedPictures);
  AttachmFilesFrame1->UpdateAttachments();
  AttachmFilesFrame2->UpdateAttachments();
  ManageResponses(this, FDB, Html, List);
}

void TMessageEditForm::ManageCannedResponsesExecute()
{
  ManageResponses(this, FDB, QString(), nullptr);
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
