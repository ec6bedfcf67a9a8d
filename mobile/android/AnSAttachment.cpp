/*
 * Converts an attachment to and from its XML element and hands storing and deleting to the server
 * extension. GetXMLDoc writes the bytes as Base64, FromXML decodes them under a size limit and
 * records an error when that fails. Store and Delete name the same batch method; the base class
 * helpers make the difference.
 */
#include "AnSAttachment.h"


#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"

TXMLNode& TAnSAttachment::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("attachment"), Operation, OpNum);
  AddValue(element, QStringLiteral("filename"), AnSValues::FilterString(Title()));
  if (!FCID.isEmpty())
    AddValue(element, QStringLiteral("cid"), AnSValues::FilterString(FCID));
  if (!FData.isEmpty())
    AddValue(element, QStringLiteral("data"), Base64Encode(FData));
  return element;
}

void TAnSAttachment::FromXML(TXMLNode& Element)
{
  // Everything reset here may be missing from the element, so a reused object keeps no id, name or
  // bytes of its former content. The error is cleared before the loop because the data child may
  // set it.
  ReadID(-1);
  SetTitle(QString());
  FCID.clear();
  FData.clear();
  SetStored(true);
  SetError(0);
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"cid")
      FCID = text;
    else if (name == u"filename")
      SetTitle(text);
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
    else if (name == u"data")
      if (!AnSValues::DecodeBounded(text, MaxBytes, FData))
        SetError(AttachmentTooLargeError);
  }
}

void TAnSAttachment::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreAttachments);
}

void TAnSAttachment::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreAttachments);
}
