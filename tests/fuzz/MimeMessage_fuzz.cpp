// Message sources from mail servers: the MIME reader, the extraction of attachments and the
// stripping of the raw lines stay within their limits and never fail on any input, and the
// written form of what was read reads back with the same parts.
#include "FuzzSupport.h"

#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
void CheckParts(const TMimeMessage& M)
{
  ZelkFuzz::Check(int(M.Parts.size()) <= TMimeMessage::MaxParts, "the part count stays within its limit");
  for (size_t I = 0; I < M.Parts.size(); ++I)
    ZelkFuzz::Check(M.Parts[I].ParentPart >= -1 && M.Parts[I].ParentPart < int(I), "a part's parent comes before it");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TDB DB;  // never connected: nothing here reaches the vault
  TMessageList List(DB);
  TMessage Message(&List, TZELKItem::TFromRow{});
  Message.SetSourceText(ZelkFuzz::Bytes(data, size));
  const QList<QByteArray>& Lines = Message.GetSource().Lines();

  const TMimeMessage& Read = Message.GetMsg();
  CheckParts(Read);
  // What was read, written, reads back with as many parts: the writer makes every container
  // and leaf again, with boundaries of its own.
  TRawByteStringList Written;
  Written.SetTextStr(Read.Write());
  const TMimeMessage Again = TMimeMessage::Read(Written.Lines());
  CheckParts(Again);
  if (int(Read.Parts.size()) < TMimeMessage::MaxParts - 1)
    ZelkFuzz::Check(Again.Parts.size() == Read.Parts.size() || Read.Parts.size() == 1,
                    "a written message keeps its parts");

  QList<QByteArray> Stripped;
  int Index = 0;
  DeleteAttachments(Lines, Index, Stripped);
  ZelkFuzz::Check(Stripped.size() <= Lines.size(), "stripping never adds lines");
  ZelkFuzz::Check(Lines.isEmpty() || (Index >= 0 && Index < Lines.size()), "stripping ends on a line of the source");

  Message.GetSubject();
  Message.GetFrom();
  Message.GetRecipient();
  Message.GetThreadID();
  Message.GetPriority();
  try
  {
    Message.LoadAttachmentsFromMessage();
    Message.GetBodyText();
  }
  catch (const EAttachmentError&)
  {
  }
  return 0;
}
