#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mobile/android/AnSZELKItem.h"

class TAnSNote;

// A note book of the Android phone. Its index is its position among the server's trees.
class TAnSNoteTree : public TAnSZELKBaseItem
{
public:
  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  // Clamped into the trees' positions; the tree moves there.
  void SetIndex(int32_t Value) override;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // Frees the tree's notes at once: only the tree goes to the phone, which drops them itself.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;
};

// An image embedded in a sheet. The file name is the phone's, reduced to a last component.
struct TAnSNoteImage
{
  TAnSNoteImage();
  QString Filename;
  int64_t ID;
  QByteArray Data;
};

// A page of a note with its own operation: 0 new, 1 changed, 2 deleted, 255 nothing to send.
class TAnSNoteSheet
{
public:
  static constexpr uint8_t OperationNone = 255;

  explicit TAnSNoteSheet(TAnSNote& Note);

  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  QString PlainText() const { return FPlainText; }
  void SetPlainText(const QString& Value) { FPlainText = Value; }
  // The formatted content as the engine codes it.
  QByteArray CodedText() const { return FCodedText; }
  void SetCodedText(const QByteArray& Value) { FCodedText = Value; }
  int64_t ID() const { return FID; }
  void SetID(int64_t Value) { FID = Value; }
  uint8_t Operation() const { return FOperation; }
  void SetOperation(uint8_t Value) { FOperation = Value; }
  TDateTime UpdatedTime() const { return FUpdatedTime; }
  void SetUpdatedTime(TDateTime Value) { FUpdatedTime = Value; }
  bool InfoOnly() const { return FInfoOnly; }
  void SetInfoOnly(bool Value) { FInfoOnly = Value; }
  TAnSNote& Note() const { return *FNote; }
  int32_t Error() const { return FError; }
  void SetError(int32_t Value) { FError = Value; }

  int ImagesCount() const { return static_cast<int>(FImages.size()); }
  TAnSNoteImage& GetImage(int Index) const { return *FImages.at(Index); }
  TAnSNoteImage& NewImage();
  void ClearImages() { FImages.clear(); }

  // Marks the sheet deleted on its note.
  void Delete();
  // As the other phone items: the sheet goes with its note's next send.
  void Delete(bool) { Delete(); }
  // The sheet's element: without the content for a deletion (Operation 2).
  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const;
  // Fills the sheet from its element (a note's "sheet" or a top-level one); the images are read
  // anew. Coded text over 10 MB is dropped, and so is an image that is no picture of bounded
  // size (AnSValues::ReadPicture).
  void ReadContent(TXMLNode& Element, const std::function<TDateTime(const QString&)>& Time);
  // What the sheet weighs in a batch: its texts' characters and its bytes.
  int64_t GetSize() const;

private:
  friend class TAnSNote;
  QString FTitle;
  QString FPlainText;
  QByteArray FCodedText;
  int64_t FID;
  uint8_t FOperation = 0;
  TDateTime FUpdatedTime;
  bool FInfoOnly = false;
  TAnSNote* FNote;
  int32_t FError = 0;
  std::vector<std::unique_ptr<TAnSNoteImage>> FImages;
};

// A note of the Android phone: a node of a tree of notes inside one note tree, holding its
// sheets in display order.
class TAnSNote : public TAnSZELKItem
{
public:
  explicit TAnSNote(TAndroidServerExt& Server);
  ~TAnSNote() override;

  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }
  int64_t TreeID() const { return FTreeID; }
  void SetTreeID(int64_t Value) { FTreeID = Value; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }

  int SheetsCount() const { return static_cast<int>(FSheets.size()); }
  TAnSNoteSheet* GetSheet(int Index) const { return FSheets.at(Index).get(); }
  // The first sheet with the id; -1 when none.
  int IndexOfSheetWithID(int64_t ID) const;
  // A new sheet inserted at Index, or at the end for a negative or too large one.
  TAnSNoteSheet* CreateSheet(int Index, const QString& Title, const QString& PlainText);
  // A new sheet stays new; another becomes changed.
  TAnSNoteSheet* UpdateSheet(int Index, const QString& Title, const QString& PlainText);
  // The sheet becomes a deletion and goes to the end, where it stays until the phone confirms.
  void DeleteSheet(int Index);
  // A negative NewIndex moves nothing; a move flags the note.
  void MoveSheet(int Index, int NewIndex);
  // The sheet leaves this note for another, appended for NewIndex -1.
  void MoveSheetToNote(int Index, TAnSNote& Note, int NewIndex);
  // Frees the sheet.
  void RemoveSheet(const TAnSNoteSheet* Sheet);

  // The last note of the server with the parent id; none for 0 or an unknown id.
  TAnSNote* GetParent() const;
  // The depth in the tree; a parent chain that loops counts as top level.
  int GetLevel() const;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  // An element without "sheet" keeps the note's sheets; one with sheets replaces them all.
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  int64_t FParentID = 0;
  int64_t FTreeID = 0;
  bool FExpanded = true;
  std::vector<std::unique_ptr<TAnSNoteSheet>> FSheets;
};
