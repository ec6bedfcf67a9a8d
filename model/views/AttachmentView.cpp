/*
 * Gives an attachment list its column captions, cell texts and sort order. Field ids are reduced
 * modulo 100 to one of four columns. CompareItem runs through the view's sort keys and leaves each
 * single comparison to CompareAttachment. The attachments come from the caller, so GetDataList
 * throws.
 */
#include "model/views/AttachmentView.h"

#include "foundation/core/FileUtils.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/items/Attachment.h"
#include "platform/core/Exception.h"

namespace
{
// Column captions.
constexpr int NameText = /*lang*/ 405;
constexpr int DateText = /*lang*/ 2505;
constexpr int SizeText = /*lang*/ 6005;
constexpr int TypeText = /*lang*/ 7203;

enum TAttachmentField
{
  // Starts at 1 because the values are compared with field ids modulo 100.
  afName = 1,
  afDate,
  afSize,
  afType,
};

// The name without its folder part; empty for a name that ends in a folder separator.
QString NamePart(const QString& FileName)
{
  // Both separators count. Without one the result is -1, and Mid from 0 returns the whole name.
  const qsizetype Slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
  return FileName.mid(Slash + 1);
}

// The extension of the name, without its dot, in upper case.
QString Extension(const QString& FileName)
{
  // The folder is cut off first, so a dot in it isn't taken for an extension: "v1.2/readme" gives
  // an empty text, "a.tar.gz" gives "GZ".
  const QString Name = NamePart(FileName);
  const qsizetype Dot = Name.lastIndexOf(u'.');
  return Dot < 0 ? QString() : Name.mid(Dot + 1).toUpper();
}

int CompareAttachment(TAttachment& A, TAttachment& B, int32_t K)
{
  // Field 1202 gives 2 and compares dates. Numbers without a case here, 0 and the name field among
  // them, fall through to the name comparison.
  switch (K % 100)
  {
  case afDate: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case afSize: return A.GetSize() - B.GetSize();
  case afType: return AnsiCompareText(Extension(A.GetFileName()), Extension(B.GetFileName()));
  }
  return AnsiCompareText(A.GetFileName(), B.GetFileName());
}
}

TAttachmentView::TAttachmentView(TDB& DB, int32_t idView) : TView(DB, idView) {}

QString TAttachmentView::GetFieldName(int32_t idField) const
{
  switch (idField % 100)
  {
  case afName: return GetLangStr(NameText);
  case afDate: return GetLangStr(DateText);
  case afSize: return GetLangStr(SizeText);
  case afType: return GetLangStr(TypeText);
  }
  return QString();
}

TZELKItemList& TAttachmentView::GetDataList()
{
  throw Exception(QStringLiteral("The attachment view holds no list of its own."));
}

QString TAttachmentView::GetFieldText(TAttachment& Attachment, int32_t idField, bool ExportFormat)
{
  (void)ExportFormat;
  switch (idField % 100)
  {
  case afName: return Attachment.GetFileName();
  case afDate: return Attachment.FLastChanged == TDateTime() ? QString() : DateTimeText(Attachment.FLastChanged);
  case afSize: return Attachment.IsLinked() ? QString() : FileSizeToString(Attachment.GetSize());
  case afType: return Extension(Attachment.GetFileName());
  }
  return QString();
}

int TAttachmentView::CompareItem(TAttachment* Attachment1, TAttachment* Attachment2)
{
  if (!Attachment1 || !Attachment2)
    return 0;
  if (const int Result =
        CompareBySortKeys([&](int32_t Field) { return CompareAttachment(*Attachment1, *Attachment2, Field); }))
    return Result;
  // Reached when the sort keys find no difference. Field 0 compares by name, and equal names are
  // then ordered by date.
  if (const int Result = CompareAttachment(*Attachment1, *Attachment2, 0))
    return Result;
  return CompareAttachment(*Attachment1, *Attachment2, afDate);
}

int TAttachmentView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  (void)Item1;
  (void)Item2;
  return 0;
}
