// The first content of a reply or a forward: built from the source message, the window's
// second message.
#include <QComboBox>

#include "controls/TagsFrame.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "mail/ReplyContent.h"
#include "mail/html/ComposeHTML.h"
#include "mail/html/HTMLToView.h"
#include "mail/html/ShownImages.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageEditForm.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

namespace
{
// Folder kinds (GetHighFolderType) whose messages are the user's own.
constexpr uint8_t OwnDraftsKind = 4;
constexpr uint8_t OwnTemplatesKind = 5;

// Closes the division that holds the quote header before it opens the quote, so it fits only
// straight after that header; QuoteBlockEnd ends what it opens.
const QString QuoteBlockStart = QStringLiteral(
    "&#8203;</DIV><BLOCKQUOTE style=\"PADDING-RIGHT:0px;PADDING-LEFT:5px;MARGIN-LEFT:5px;"
    "BORDER-LEFT:#0000ff 2px solid;MARGIN-RIGHT:0px\">");
const QString QuoteBlockEnd = QStringLiteral("</BLOCKQUOTE><br>");
const QString TextSourceStart = QStringLiteral("<DIV style=\"FONT-SIZE:small;FONT-FAMILY:'Courier New'\">");

QList<TMailAddress> Addresses(const QString& Text)
{
  return ParseMailAddresses(Text.trimmed());
}

QString AddressesField(const QList<TMailAddress>& List)
{
  QStringList Parts;
  for (const TMailAddress& Entry : List)
    Parts << MailAddressText(Entry);
  return Parts.join(QLatin1String(", "));
}
}  // namespace

// The format is settled first, since it decides both which body of the source is quoted and which
// editor is filled. Threading, quote, recipients and subject follow, and CarryAttachments comes
// last. The source has to be in FMessages already, as it is used without a check.
void TMessageEditForm::FillReply()
{
  TMessage* Source = FMessages->Get(1);
  const bool Quote = FReplyType == rtNone || FReplyType == rtReply || FReplyType == rtReplyToAll;
  const QString SourceHTML = Source->GetBodyHTML();
  FTextMode = ReplyInPlainText(ReplyInOriginalFormat, ComposeInPlainText, !SourceHTML.isEmpty(),
                               (Source->GetPGPFlags() & pgpEncrypted) != 0);
  // rtForwardSilent carries the threading headers like a reply; rtForward and rtNone leave
  // FInReplyTo and FReferences as they are.
  if (FReplyType == rtReply || FReplyType == rtReplyToAll || FReplyType == rtForwardSilent)
  {
    const TReplyThreading Threading = ReplyThreading(Source->GetHeaderValue("Message-ID"), Source->GetHeaderValue("References"));
    FInReplyTo = Threading.InReplyTo;
    FReferences = Threading.References;
  }

  // The quoted text: the user's selection, nothing, or the whole body.
  const bool Custom = !FCustomQuote.isEmpty() && !IgnoreQuoteSelection;
  // The order matters: a selection wins over DontQuoteOriginal, which wins over the body, taken as
  // text or HTML to match the window's format.
  QString Quoted = Custom ? FCustomQuote : DontQuoteOriginal ? QString() : FTextMode ? Source->GetBodyText() : SourceHTML;
  // A forward of selected text is laid out as a reply, yet its subject and recipients are still
  // those of a forward, as they go by Quote alone.
  const bool ReplyForm = Quote || Custom;
  const TFormatSettings Settings = DefaultFormatSettings();
  const QString Date = DateForm(Settings.ShortDateFormat, Source->GetCreated(), Settings);
  const QString Time = Source->GetCreated().ToQTime().toString(Settings.ShortTimeFormat);
  const QList<TMailAddress> Sender = Addresses(Source->GetFromFull());
  TForwardHeader Forwarded{Sender, Addresses(Source->GetRecipientFull()), Addresses(Source->GetCC()), {},
                           Source->GetSubject()};
  // A zero FSent means that no sending time is recorded, so the creation time stands in. Only the
  // forward header uses this value; the reply header goes by the creation time.
  const TDateTime Sent = Source->FSent.Value() != 0 ? Source->FSent : Source->GetCreated();
  Forwarded.Date = DateTimeText(Sent, Settings);
  FQuoteBegin = ReplyForm ? QuoteBegin(Date, Time) : ForwardBegin();

  QString Body = Quoted;
  if (FTextMode)
  {
    if (!DontQuoteOriginal)
      Body = ReplyForm ? QuoteHeaderText(Date, Time, Source->GetFromFull()) + QLatin1String("\r\n") + QuoteLines(Quoted)
                       : ForwardHeaderText(Forwarded) + Quoted;
    // The signature goes above the quote; without one, two line ends leave room to type.
    SetText(HasSignature() ? GetSignature() + QLatin1String("\r\n") + Body : QStringLiteral("\r\n\r\n") + Body);
  }
  else
  {
    const QString Signature = GetSignature();
    if (!DontQuoteOriginal)
    {
      const uint8_t Kind = GetHighFolderType(FAccount, Source->GetidFolder());
      const bool Own = Kind == OwnDraftsKind || Kind == OwnTemplatesKind;
      // Pictures in the user's own drafts and templates are not held back; for other mail
      // HideImages decides by message id and sender.
      const bool Blocked = !Own && HideImages(FDB, Source->GetMessageID(), Source->GetFromAddress());
      // A message without HTML to show is quoted as its text.
      const auto TextSource = [Source] {
        return TextSourceStart + TextToHTML(Source->GetBodyText()) + QStringLiteral("&#8203;</DIV>");
      };
      // A reply quotes the shown body's content, prepared in one pass (a large newsletter is
      // read once, not twice); a forward takes the shown document.
      if (ReplyForm)
        Body = BodyOpening() + QuoteHeaderHTML(Date, Time, Sender) + QuoteBlockStart +
               (Quoted.isEmpty() ? GetHTMLNoStyleTags(TextSource()) : GetHTMLToQuote(Quoted, Blocked)) + QuoteBlockEnd;
      else
      {
        // Emptiness is tested after the conversion, so a body of which nothing remains to show
        // also falls back to the text.
        Quoted = GetHTMLToView(Quoted, Blocked);
        Body = BodyOpening() + ForwardHeaderHTML(Forwarded) + QStringLiteral("&#8203;</DIV>") +
               (Quoted.isEmpty() ? TextSource() : Quoted);
      }
    }
    // The place to type comes first: a division with a zero-width space in it, then the signature
    // or a line break.
    const QString Top = HasSignature() ? BodyOpening() + QStringLiteral("&#8203;</DIV>") + Signature
                                       : BodyOpening() + QStringLiteral("&#8203;</DIV><br>");
    GetHTMLEd()->LoadBody(Top + Body, StyleValueByFont(ComposeFont()), false);
  }

  // Recipients and subject.
  if (Quote)
  {
    // Filled in the order of FromCB, so that Reply.Identity can serve directly as an index into
    // the box.
    QList<TMailAddress> Identities;
    for (int I = 0; I < FromCB->count(); ++I)
    {
      auto* Identity = static_cast<TMailIdentity*>(FromCB->itemData(I).value<void*>());
      Identities << TMailAddress{Identity->GetUserName(), Identity->GetEmail()};
    }
    const TReplySource Of{Sender, Addresses(Source->GetHeaderValue("Reply-To")), Addresses(Source->GetRecipientFull()),
                          Addresses(Source->GetCC()), Addresses(Source->GetBCC())};
    const TReplyRecipients Reply = ReplyRecipients(Of, FReplyType == rtReplyToAll, Identities, FromCB->currentIndex());
    ToTF->SetTags(AddressesField(Reply.To));
    if (FReplyType == rtReplyToAll)
    {
      // A negative index names no identity, and the chosen sender then stays.
      if (Reply.Identity >= 0 && Reply.Identity != FromCB->currentIndex())
      {
        FromCB->setCurrentIndex(Reply.Identity);
        FromCBChange();
      }
      CcTF->SetTags(AddressesField(Reply.Cc));
      BccTF->SetTags(AddressesField(Reply.Bcc));
    }
    SubjectCB->setEditText(ReplySubject(Source->GetSubject(), false));
  }
  else
    SubjectCB->setEditText(QStringLiteral("Fw: ") + Source->GetSubject());
  CarryAttachments(*Source);
}

// The content id decides what is copied: a file without one goes along with forwards only, and an
// id already in the list is skipped for replies and forwards alike. From one plain file and two
// pictures that share the id "a", an empty list gets one entry in a reply and two in a forward.
void TMessageEditForm::CarryAttachments(TMessage& Source)
{
  TAttachmentList& From = Source.GetAttachments();
  // A message that is not stored has nowhere to load from, so its empty list stays empty.
  if (From.Count() == 0 && Source.GetIsStored())
    From.Load(true);
  const bool Forward = FReplyType == rtForward || FReplyType == rtForwardSilent;
  TAttachmentList* To = Attachments();
  for (int I = 0; I < From.Count(); ++I)
  {
    const TAttachment& Attachment = *From.Get(I);
    // A reply keeps only the pictures its quote shows, each content id once.
    if (Attachment.FCID.isEmpty() ? !Forward : To->IndexOfItem(Attachment.FCID) >= 0)
      continue;
    To->AddNew()->Assign(Attachment, false);
  }
  AttachmFilesFrame1->UpdateAttachments();
  AttachmFilesFrame2->UpdateAttachments();
}
