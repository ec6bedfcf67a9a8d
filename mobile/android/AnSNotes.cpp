/*
 * Exchanges note trees, notes and their sheets with the phone as XML and edits the sheets of a
 * note. A note owns its sheets and a sheet its images; each sheet points back to its note, and
 * that pointer must follow it when it moves. A note's element lists just the ids of its sheets,
 * whose content is written by the sheet's own GetXMLDoc. Edits leave their mark in a sheet's
 * FOperation, and a deleted sheet stays in the note until RemoveSheet takes it out. The server may
 * hold sheet pointers, so ForgetSheet comes before a sheet is destroyed.
 */
#include "AnSNotes.h"

#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/WireItem.h"

namespace
{
// Coded text and images a phone sends are bounded as attachments are.
constexpr qsizetype MaxSheetBytes = 10 * 1024 * 1024;

// The limit is 10 * 1024 * 1024 = 10,485,760 bytes. The array starts empty, so text for which
// DecodeBounded stores nothing gives empty bytes.
QByteArray ReadBounded(const QString& text)
{
  QByteArray bytes;
  AnSValues::DecodeBounded(text, MaxSheetBytes, bytes);
  return bytes;
}
}

// Trees

void TAnSNoteTree::SetIndex(int32_t Value)
{
  // The server moves the tree and returns the index to keep, which need not be Value. The base
  // setter is named in full, as a plain SetIndex would call this method again without end.
  TAnSZELKBaseItem::SetIndex(FAnServer.MoveNoteTree(*this, Value));
}

TXMLNode& TAnSNoteTree::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("noteTree"), Operation, OpNum);
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("index"), Index());
  return element;
}

void TAnSNoteTree::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  // Uses the base setter here and below, so that reading a tree records its index without moving
  // trees on the server.
  TAnSZELKBaseItem::SetIndex(0);
  SetTitle(QString());
  SetStored(true);
  // Stands when the element has no "updated" child.
  SetUpdatedTime(Clock::Now());
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"title")
      SetTitle(text);
    else if (name == u"index")
      TAnSZELKBaseItem::SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"updated")
      SetUpdatedTime(PhoneTime(text, true));
  }
}

void TAnSNoteTree::Delete(bool Batch)
{
  FlagDeleted();
  // Counts down, so that removing a note does not shift those still to be visited. The notes are
  // taken off the server, not flagged one by one.
  for (int i = FAnServer.NotesCount() - 1; i >= 0; --i)
    if (FAnServer.GetNote(i)->TreeID() == ID())
      FAnServer.RemoveItem(FAnServer.GetNote(i));
  if (!Batch)
    FAnServer.BatchStoreNotes(false);
}

void TAnSNoteTree::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreNotes);
}

// Images and sheets

TAnSNoteImage::TAnSNoteImage() : ID(GetRandInt64()) {}

// The random id serves a new sheet; TAnSNote::FromXML overwrites it with the phone's. Note must
// outlive the sheet or hand it on through MoveSheetToNote.
TAnSNoteSheet::TAnSNoteSheet(TAnSNote& Note) : FID(GetRandInt64()), FNote(&Note) {}

TAnSNoteImage& TAnSNoteSheet::NewImage()
{
  FImages.push_back(std::make_unique<TAnSNoteImage>());
  return *FImages.back();
}

// Looks itself up by id; if the note has no such id, the index is -1 and DeleteSheet does nothing.
// The object is not destroyed here.
void TAnSNoteSheet::Delete()
{
  FNote->DeleteSheet(FNote->IndexOfSheetWithID(FID));
}

TXMLNode& TAnSNoteSheet::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = AddValue(List, QStringLiteral("sheet"), QString());
  AddValue(element, QStringLiteral("id"), FID);
  AddValue(element, QStringLiteral("noteID"), FNote->ID());
  AddValue(element, QStringLiteral("opNum"), OpNum);
  AddValue(element, QStringLiteral("operation"), Operation);
  if (Operation != PhoneMessage::OperationDelete)
  {
    // A sheet does not store its position, so it is found by comparing addresses: the third sheet
    // of a note gets index 2.
    int index = 0;
    while (index < FNote->SheetsCount() && FNote->GetSheet(index) != this)
      ++index;
    AddValue(element, QStringLiteral("index"), index);
    AddValue(element, QStringLiteral("title"), AnSValues::FilterString(FTitle));
    AddValue(element, QStringLiteral("plainText"), AnSValues::FilterString(FPlainText));
    AddValue(element, QStringLiteral("codedText"), Base64Encode(FCodedText));
  }
  if (!FImages.empty())
  {
    TXMLNode& images = AddValue(element, QStringLiteral("images"), QString());
    for (const auto& image : FImages)
    {
      TXMLNode& one = AddValue(images, QStringLiteral("image"), QString());
      AddValue(one, QStringLiteral("imageID"), image->ID);
      AddValue(one, QStringLiteral("imageFilename"), AnSValues::FilterString(image->Filename));
      AddValue(one, QStringLiteral("imageData"), Base64Encode(image->Data));
    }
  }
  return element;
}

// Images are dropped at the start, so a second reading does not double them, while title and texts
// keep their value if their child is absent. The "id" is left to the caller. Time converts the
// phone's time text.
void TAnSNoteSheet::ReadContent(TXMLNode& Element, const std::function<TDateTime(const QString&)>& Time)
{
  FImages.clear();
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"title")
      FTitle = text;
    else if (name == u"plainText")
      FPlainText = AnSValues::ToCRLF(text);
    else if (name == u"codedText")
      FCodedText = ReadBounded(text);
    else if (name == u"updated")
      FUpdatedTime = Time(text);
    else if (name == u"images" || name == u"image")
    {
      // Images stand in an "images" list or straight in the sheet.
      std::vector<TXMLNode*> images;
      // Both forms are brought into one list so that a single loop reads them.
      if (name == u"image")
        images.push_back(child.get());
      else
        for (const auto& one : child->ChildNodes())
          if (one->NodeName() == u"image")
            images.push_back(one.get());
      for (TXMLNode* one : images)
      {
        TAnSNoteImage& image = NewImage();
        // Replaces the random id of a new image, so an image sent without a readable id shows as
        // -1.
        image.ID = -1;
        for (const auto& part : one->ChildNodes())
          if (part->NodeName() == u"imageID")
            image.ID = AnSValues::ToInt64(part->Text(), -1);
          else if (part->NodeName() == u"imageFilename")
            image.Filename = AnSValues::SafeFileName(part->Text(), QStringLiteral("image"));
          else if (part->NodeName() == u"imageData")
            image.Data = AnSValues::ReadPicture(part->Text());
      }
    }
  }
}

// A measure, not an exact byte count: QString sizes count UTF-16 units, byte arrays count bytes. A
// title of 4, a plain text of 3 and 10 coded bytes make 17.
int64_t TAnSNoteSheet::GetSize() const
{
  int64_t size = FTitle.size() + FPlainText.size() + FCodedText.size();
  for (const auto& image : FImages)
    size += image->Filename.size() + image->Data.size();
  return size;
}

// Notes

TAnSNote::TAnSNote(TAndroidServerExt& Server) : TAnSZELKItem(Server) {}

TAnSNote::~TAnSNote() = default;

int TAnSNote::IndexOfSheetWithID(int64_t ID) const
{
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (FSheets[i]->ID() == ID)
      return static_cast<int>(i);
  return -1;
}

// An index out of range appends: with 3 sheets, 7 or -1 becomes 3. The note owns the sheet; the
// returned pointer stays valid when sheets are reordered, as only the owning pointers move.
TAnSNoteSheet* TAnSNote::CreateSheet(int Index, const QString& Title, const QString& PlainText)
{
  auto sheet = std::make_unique<TAnSNoteSheet>(*this);
  sheet->FTitle = Title;
  sheet->FPlainText = PlainText;
  sheet->FOperation = 0;
  TAnSNoteSheet* result = sheet.get();
  if (Index < 0 || Index > SheetsCount())
    Index = SheetsCount();
  FSheets.insert(FSheets.begin() + Index, std::move(sheet));
  return result;
}

TAnSNoteSheet* TAnSNote::UpdateSheet(int Index, const QString& Title, const QString& PlainText)
{
  TAnSNoteSheet* sheet = GetSheet(Index);
  sheet->FTitle = Title;
  sheet->FPlainText = PlainText;
  // Operation 0 marks a sheet made by CreateSheet. It must survive later edits, or a sheet not yet
  // sent as new would go out as an update.
  if (sheet->FOperation != 0)
    sheet->FOperation = 1;
  return sheet;
}

// The sheet is kept, flagged, at the end of the list, so its deletion can still be sent and the
// sheets after it close up: deleting index 1 of A, B, C gives A, C, B. Pointers to it remain
// valid.
void TAnSNote::DeleteSheet(int Index)
{
  if (Index < 0 || Index >= SheetsCount())
    return;
  auto sheet = std::move(FSheets[Index]);
  FSheets.erase(FSheets.begin() + Index);
  sheet->FOperation = PhoneMessage::OperationDelete;
  FSheets.push_back(std::move(sheet));
}

// NewIndex is the position in the finished list: moving 0 to 2 in A, B, C, D gives B, C, A, D.
// Beyond the end it is cut to the last position, so 9 becomes 3 here.
void TAnSNote::MoveSheet(int Index, int NewIndex)
{
  if (NewIndex < 0 || Index < 0 || Index >= SheetsCount())
    return;
  NewIndex = std::min(NewIndex, SheetsCount() - 1);
  if (NewIndex == Index)
    return;
  auto sheet = std::move(FSheets[Index]);
  FSheets.erase(FSheets.begin() + Index);
  FSheets.insert(FSheets.begin() + NewIndex, std::move(sheet));
  // Order belongs to the note, whose element lists the sheet ids in sequence, so the note is
  // flagged and not the sheet.
  SetUpdated(true);
}

void TAnSNote::MoveSheetToNote(int Index, TAnSNote& Note, int NewIndex)
{
  if (Index < 0 || Index >= SheetsCount())
    return;
  auto sheet = std::move(FSheets[Index]);
  FSheets.erase(FSheets.begin() + Index);
  // Without this the sheet would still write the old note's id as its noteID and look up its index
  // there.
  sheet->FNote = &Note;
  // Checked after the removal, which matters when Note is this same note: of 3 sheets 2 are left,
  // so NewIndex 3 becomes 2.
  if (NewIndex < 0 || NewIndex > Note.SheetsCount())
    NewIndex = Note.SheetsCount();
  Note.FSheets.insert(Note.FSheets.begin() + NewIndex, std::move(sheet));
}

// Destroys the sheet at once, unlike DeleteSheet. The server must forget the pointer while it is
// still valid; callers may not use it afterwards.
void TAnSNote::RemoveSheet(const TAnSNoteSheet* Sheet)
{
  FAnServer.ForgetSheet(Sheet);
  std::erase_if(FSheets, [Sheet](const auto& sheet) { return sheet.get() == Sheet; });
}

TAnSNote* TAnSNote::GetParent() const
{
  if (FParentID == 0)
    return nullptr;
  return FAnServer.NoteWithID(FParentID);
}

int TAnSNote::GetLevel() const
{
  return ChainLevel(this, [](const TAnSNote* note) { return note->GetParent(); });
}

TXMLNode& TAnSNote::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("note"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("treeId"), FTreeID);
  if (FParentID != 0)
    AddValue(element, QStringLiteral("parentId"), FParentID);
  // Written only when set; FromXML takes its absence as false.
  if (FExpanded)
    AddValue(element, QStringLiteral("expanded"), 1);
  TXMLNode& sheets = AddValue(element, QStringLiteral("sheets"), QString());
  for (const auto& sheet : FSheets)
    AddValue(sheets, QStringLiteral("sheetID"), sheet->ID());
  if (!FAttachmentIDs.isEmpty())
    AddValue(element, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
  if (!FTags.trimmed().isEmpty())
    AddValue(element, QStringLiteral("tags"), FTags);
  return element;
}

// Walks a growing list of nodes instead of the tree itself: children of "sheets", and most
// children of a "sheet", are added at the end and read as if they stood directly in the note. They
// therefore come after the note's direct children, and where a field occurs twice the later one
// wins.
void TAnSNote::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FParentID = 0;
  FTreeID = 0;
  FExpanded = false;
  SetStored(true);
  SetUpdatedTime(Clock::Now());
  FAttachmentIDs.clear();
  FTags.clear();
  const auto time = [this](const QString& text) { return PhoneTime(text, true); };
  bool sheetsRead = false;
  // Document order; a sheet is read whole, its own "id" and "title" are its.
  std::vector<TXMLNode*> nodes;
  for (const auto& child : Element.ChildNodes())
    nodes.push_back(child.get());
  // Goes by index because the body adds to nodes, which may reallocate and would invalidate
  // iterators. The child reference is unaffected, as it refers to the XML node and not to the
  // vector's slot.
  for (size_t i = 0; i < nodes.size(); ++i)
  {
    TXMLNode& child = *nodes[i];
    const QString name = child.NodeName(), text = child.Text();
    if (name == u"sheet")
    {
      // The old sheets are given up only when the first "sheet" turns up, and just once. An
      // element without any, such as one that carries only the note's own fields, leaves the
      // present sheets in place.
      if (!sheetsRead)
      {
        for (const auto& sheet : FSheets)
          FAnServer.ForgetSheet(sheet.get());
        FSheets.clear();
        sheetsRead = true;
      }
      auto sheet = std::make_unique<TAnSNoteSheet>(*this);
      // Replaces the random id, so a sheet without a readable id has -1. OperationNone replaces
      // any pending operation, since this content came from the phone.
      sheet->FID = -1;
      sheet->FOperation = TAnSNoteSheet::OperationNone;
      for (const auto& part : child.ChildNodes())
        if (part->NodeName() == u"id")
          sheet->FID = AnSValues::ToInt64(part->Text(), -1);
      sheet->ReadContent(child, time);
      sheet->FInfoOnly = InfoOnly();
      // Fields of the note may stand inside its sheets.
      for (const auto& part : child.ChildNodes())
        if (part->NodeName() != u"id" && part->NodeName() != u"title" && part->NodeName() != u"updated" &&
            part->NodeName() != u"index")
          nodes.push_back(part.get());
      FSheets.push_back(std::move(sheet));
    }
    else if (name == u"sheets")
      for (const auto& part : child.ChildNodes())
        nodes.push_back(part.get());
    else if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"title")
      SetTitle(text);
    else if (name == u"updated")
      SetUpdatedTime(time(text));
    else if (name == u"parentId")
      FParentID = AnSValues::ToInt64(text, 0);
    else if (name == u"treeId")
      FTreeID = AnSValues::ToInt64(text, 0);
    else if (name == u"expanded")
      FExpanded = text.trimmed() == u"1";
    else if (name == u"attachmentIDs")
      FAttachmentIDs = AnSValues::SplitIDs(text);
    else if (name == u"tags")
      FTags = text;
  }
}

// Notes go out in the same batch as note trees.
void TAnSNote::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreNotes);
}

void TAnSNote::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreNotes);
}
