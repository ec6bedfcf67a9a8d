/*
 * Checks notes, their sheets and the note trees. A note keeps its sheets in order, and each sheet
 * carries an operation that says what must be sent for it: 0 for new, 1 for changed, 2 for
 * deleted, or OperationNone. The tests change sheets through the note, then look at the order, the
 * operations and the written XML. Others read notes and sheets from XML, where ParseSheet finds
 * the sheet by its id among the server's notes.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// The item may already hold data, as one test reads twice into the same note to see what is kept
// and what is replaced.
template <class T>
T& Read(T& item, const QString& xml)
{
  TXMLDocument document;
  document.LoadFromXML(xml);
  item.FromXML(*document.DocumentElement());
  return item;
}

// The operation is handed in by the caller and decides which children are written, so the same
// sheet can be looked at as new, changed or deleted.
QString SheetXML(const TAnSNoteSheet& sheet, int operation)
{
  TXMLDocument holder;
  holder.LoadFromXML("<sheets/>");
  sheet.GetXMLDoc(*holder.DocumentElement(), operation, 1);
  return holder.SaveToXML();
}

QStringList Titles(const TAnSNote& note)
{
  QStringList titles;
  for (int i = 0; i < note.SheetsCount(); ++i)
    titles << note.GetSheet(i)->Title();
  return titles;
}

// An index of -1 appends, so the sheets stand as A, B, C at 0, 1, 2. The note is not flagged as
// updated by this, which the test on moving sheets relies on.
TAnSNote& ThreeSheets(TAndroidServerExt& server)
{
  TAnSNote* note = server.NewNote();
  for (const char* title : {"A", "B", "C"})
    note->CreateSheet(-1, title, QStringLiteral("text of %1").arg(title));
  return *note;
}

TEST(AnSNote, SheetOperationsKeepOrderAndWhatMustBeSent)
{
  TAndroidServerExt server;
  TAnSNote& note = ThreeSheets(server);
  EXPECT_EQ(Titles(note), (QStringList{"A", "B", "C"}));
  note.CreateSheet(1, "New", QString());
  EXPECT_EQ(Titles(note), (QStringList{"A", "New", "B", "C"}));
  // A new sheet stays new when changed before it is sent; a known one becomes changed.
  EXPECT_EQ(note.UpdateSheet(1, "New 2", "x")->Operation(), 0);
  // Stands for a sheet that is already up to date on the phone. Left as new, the sheet would keep
  // operation 0 through the update.
  note.GetSheet(2)->SetOperation(TAnSNoteSheet::OperationNone);
  EXPECT_EQ(note.UpdateSheet(2, "B2", "y")->Operation(), 1);

  // A deleted sheet is not removed but put behind the others with operation 2, so that the
  // deletion can still be sent. The sheets after it move down by one index.
  note.DeleteSheet(0);
  EXPECT_EQ(Titles(note), (QStringList{"New 2", "B2", "C", "A"}));
  EXPECT_EQ(note.GetSheet(3)->Operation(), 2);
  // The element of a deleted sheet leaves out title, texts and images but still names its note.
  const QString deleted = SheetXML(*note.GetSheet(3), 2);
  for (const char* name : {"index", "title", "plainText", "codedText", "images"})
    EXPECT_FALSE(deleted.contains(QStringLiteral("<%1>").arg(name))) << name;
  EXPECT_EQ(ElementTexts(deleted, "noteID"), QStringList{QString::number(note.ID())});
}

// Indexes outside the note are taken as its nearest end: -1 means 0, where A already is, and 10
// means the last place, which gives B C A. The flag follows a real change of order, so the first
// two rows leave it unset.
TEST(AnSNote, MovingASheetFlagsTheNoteOnlyWhenItMoves)
{
  const struct
  {
    int NewIndex;
    const char* Order;
    bool Flagged;
  } cases[] = {{-1, "A B C", false}, {0, "A B C", false}, {10, "B C A", true}, {1, "B A C", true}};
  for (const auto& test : cases)
  {
    TAndroidServerExt server;
    TAnSNote& note = ThreeSheets(server);
    note.MoveSheet(0, test.NewIndex);
    EXPECT_EQ(Titles(note).join(' '), test.Order) << test.NewIndex;
    EXPECT_EQ(note.Updated(), test.Flagged) << test.NewIndex;
  }
  TAndroidServerExt server;
  TAnSNote& from = ThreeSheets(server);
  TAnSNote& to = ThreeSheets(server);
  // Taken before the move to show below that the same object changes its note, not a copy of it.
  TAnSNoteSheet* sheet = from.GetSheet(1);
  from.MoveSheetToNote(1, to, 0);
  EXPECT_EQ(Titles(from).join(' '), "A C");
  EXPECT_EQ(Titles(to).join(' '), "B A B C");
  EXPECT_EQ(&sheet->Note(), &to);
}

TEST(AnSNote, AnElementWithoutSheetsKeepsThemAndOneWithSheetsReplacesThem)
{
  TAndroidServerExt server;
  TAnSNote& note = ThreeSheets(server);
  // This element only lists a sheet id and has no sheet element, so the three sheets stay although
  // the id, title and tree are taken over.
  Read(note, "<note><id>4</id><title>Plan</title><treeId>2</treeId><sheets><sheetID>1</sheetID></sheets></note>");
  EXPECT_EQ(note.ID(), 4);
  EXPECT_EQ(note.TreeID(), 2);
  EXPECT_EQ(Titles(note).join(' '), "A B C");

  note.SetInfoOnly(true);
  Read(note, "<note><id>4</id><title>Plan</title><sheet><id>11</id><title>One</title><plainText>a\nb</plainText>"
             "<codedText>" +
               Base64Encode("coded") +
               "</codedText><expanded>1</expanded></sheet><sheet><id>12</id><title>Two</title></sheet></note>");
  EXPECT_EQ(note.Title(), "Plan");
  EXPECT_TRUE(note.Expanded());  // read inside a sheet, still the note's
  ASSERT_EQ(note.SheetsCount(), 2);
  const TAnSNoteSheet& one = *note.GetSheet(0);
  EXPECT_EQ(one.ID(), 11);
  EXPECT_EQ(one.Title(), "One");
  EXPECT_EQ(one.PlainText(), "a\r\nb");
  EXPECT_EQ(one.CodedText(), "coded");
  EXPECT_EQ(one.Operation(), TAnSNoteSheet::OperationNone);
  EXPECT_TRUE(one.InfoOnly());
  // The note's own element names its sheets by id, in their order.
  EXPECT_EQ(ElementTexts(note.GetXML(), "sheetID"), (QStringList{"11", "12"}));
}

// One oversized or unusable part is dropped while the rest of the sheet is still read. The size at
// the end adds up from what is left: 1 for the title T, 6 for passwd, the bytes of the picture and
// 5 for image. The third image has no name and no data, so it adds nothing.
TEST(AnSNoteSheet, PeerBytesAreBoundedAndImageNamesKeepTheirLastComponent)
{
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  TAndroidServerExt server;
  TAnSNote* note = server.NewNote();
  TAnSNoteSheet* sheet = note->CreateSheet(-1, "S", QString());
  sheet->SetID(8);
  // One byte more than 10 MiB.
  const QByteArray large(10 * 1024 * 1024 + 1, 'x');
  TXMLDocument document;
  document.LoadFromXML("<sheet><id>8</id><title>T</title><codedText>" + Base64Encode(large) +
                       "</codedText><images><image><imageID>3</imageID><imageFilename>../../etc/passwd"
                       "</imageFilename><imageData>" +
                       Base64Encode(png) +
                       "</imageData></image><image><imageID>x</imageID><imageFilename>..</imageFilename>"
                       "<imageData>" +
                       Base64Encode(large) + "</imageData></image><image><imageData>" + Base64Encode("png") +
                       "</imageData></image></images></sheet>");
  sheet->SetInfoOnly(true);
  server.ParseSheet(*document.DocumentElement());
  EXPECT_EQ(sheet->Title(), "T");
  EXPECT_TRUE(sheet->CodedText().isEmpty());
  // Reading the full sheet ends its state of being known by information only.
  EXPECT_FALSE(sheet->InfoOnly());
  ASSERT_EQ(sheet->ImagesCount(), 3);
  EXPECT_TRUE(sheet->GetImage(2).Data.isEmpty());  // no picture
  EXPECT_EQ(sheet->GetImage(0).Filename, "passwd");
  EXPECT_EQ(sheet->GetImage(0).Data, png);
  // An id that is no number becomes -1.
  EXPECT_EQ(sheet->GetImage(1).ID, -1);
  // The name was "..", which leaves no usable last component, so a fixed name takes its place.
  EXPECT_EQ(sheet->GetImage(1).Filename, "image");
  EXPECT_TRUE(sheet->GetImage(1).Data.isEmpty());
  // The size counts texts and bytes.
  EXPECT_EQ(sheet->GetSize(), 1 + 6 + png.size() + 5);
  EXPECT_TRUE(SheetXML(*sheet, 1).contains("<images>"));
  sheet->ClearImages();
  EXPECT_FALSE(SheetXML(*sheet, 1).contains("<images>"));
  // A sheet id no note holds is ignored.
  document.LoadFromXML("<sheet><id>99</id><title>Other</title></sheet>");
  server.ParseSheet(*document.DocumentElement());
  EXPECT_EQ(sheet->Title(), "T");
}

TEST(AnSNote, TheLevelCountsParentsAndALoopIsTopLevel)
{
  TAndroidServerExt server;
  TAnSNote* top = server.NewNote();
  TAnSNote* child = server.NewNote();
  child->SetParentID(top->ID());
  EXPECT_EQ(child->GetLevel(), 1);
  // Now each note is the other's parent, and the walk up must still end.
  top->SetParentID(child->ID());
  EXPECT_EQ(child->GetLevel(), 0);
}

TEST(AnSNoteTree, DeletingATreeFreesItsNotesAtOnce)
{
  TAndroidServerExt server;
  TAnSNoteTree* tree = server.NewNoteTree();
  TAnSNoteTree* other = server.NewNoteTree();
  for (int i = 0; i < 3; ++i)
    server.NewNote()->SetTreeID(tree->ID());
  server.NewNote()->SetTreeID(other->ID());
  // The notes that name this tree go at once, and the tree itself stays as an object flagged as
  // deleted. The note in the other tree is the one counted below.
  tree->Delete(true);
  EXPECT_EQ(server.NotesCount(), 1);
  EXPECT_TRUE(tree->Deleted());
  // An index below 0 is taken as the first place.
  other->SetIndex(-3);
  EXPECT_EQ(server.GetNoteTree(0), other);
  EXPECT_EQ(other->Index(), 0);
}
}
