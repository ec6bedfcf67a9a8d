/*
 * Exercises three containers: a list of byte lines with change events, a memory stream that loads
 * from other streams or files, and a list that owns its records. The line list cuts text at line
 * ends and writes it back with CRLF; its events come in pairs around a change, or around a whole
 * batch. The streams differ in where they begin to read, which the loading tests show by moving
 * the source first.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "TestDevices.h"
#include "TestSupport.h"
#include "model/items/MemList.h"
#include "model/items/MemoryStream.h"
#include "model/items/RawByteStringList.h"

namespace
{
// Counts the events a list raises, in order: '<' for OnChanging, '>' for OnChange.
struct EventLog
{
  std::string Events;
  // The callbacks keep a pointer to this log, so it must be alive whenever the list raises an
  // event.
  void Attach(TRawByteStringList& List)
  {
    List.OnChanging = [this](TRawByteStringList&) { Events += '<'; };
    List.OnChange = [this](TRawByteStringList&) { Events += '>'; };
  }
};

// The brackets make empty lines visible: "[a][][b]" has three lines, and a list without lines
// gives an empty text.
std::string Lines(const TRawByteStringList& List)
{
  std::string Text;
  for (int I = 0; I < List.Count(); ++I)
  {
    // Appended piece by piece: GCC 12 at -O3 takes "[" + string&& for an overflow it is not.
    Text += '[';
    Text += List.Get(I).toStdString();
    Text += ']';
  }
  return Text;
}

TEST(RawByteStringListTest, SetTextStrCutsLinesAtEachLineEnd)
{
  struct Case
  {
    QByteArray Text;
    const char* Expected;
  };
  // CRLF is one line end but "\n\r" is two, hence the empty line. A line end at the close of the
  // text starts no further line, and a zero byte is turned into a blank.
  const Case Cases[] = {
    {"a\r\nb", "[a][b]"},
    {"a\nb", "[a][b]"},
    {"a\r\n", "[a]"},
    {"a\r\n\r\nb", "[a][][b]"},
    {"a\n\rb", "[a][][b]"},
    {"a\rb", "[a][b]"},
    {QByteArray("x\0y", 3), "[x y]"},
    {"\xE4\xFF", "[\xE4\xFF]"},  // bytes pass through untouched
    {"", ""},
  };
  for (const Case& C : Cases)
  {
    TRawByteStringList List;
    List.SetTextStr(C.Text);
    EXPECT_EQ(Lines(List), C.Expected) << C.Text.toStdString();
  }
}

TEST(RawByteStringListTest, TextFormEndsEveryLineWithCRLF)
{
  TRawByteStringList List;
  EXPECT_EQ(List.GetTextStr(), QByteArray());
  List.Add("");
  // One empty line is written as a bare CRLF, which keeps it distinct from a list without lines.
  EXPECT_EQ(List.GetTextStr(), QByteArray("\r\n"));
  List.Add("abc");
  EXPECT_EQ(List.GetTextStr(), QByteArray("\r\nabc\r\n"));
  EXPECT_EQ(List.GetSize(), List.GetTextStr().size());
}

TEST(RawByteStringListTest, EveryChangeIsAnnouncedAndABatchOnlyOnce)
{
  TRawByteStringList List;
  EventLog Log;
  Log.Attach(List);
  List.Add("a");
  List.Insert(0, "b");
  List.Put(1, "c");
  List.Delete(0);
  EXPECT_EQ(Log.Events, "<><><><>");

  Log.Events.clear();
  List.BeginUpdate();
  List.BeginUpdate();
  List.Add("d");
  // This ends only the inner batch, so the next addition still belongs to the outer one and raises
  // no pair of its own.
  List.EndUpdate();
  List.Add("e");
  List.EndUpdate();
  EXPECT_EQ(Log.Events, "<>");

  Log.Events.clear();
  List.SetTextStr("");
  EXPECT_EQ(Log.Events, "<>");
  EXPECT_EQ(List.Count(), 0);
  List.Clear();  // already empty: nothing changes
  EXPECT_EQ(Log.Events, "<>");
}

TEST(RawByteStringListTest, DestructionRaisesNoEvent)
{
  EventLog Log;
  {
    // The line is added before the log is attached, so any event recorded would come from
    // destroying a list that still holds a line.
    TRawByteStringList List;
    List.Add("a");
    Log.Attach(List);
  }
  EXPECT_EQ(Log.Events, "");
}

TEST(RawByteStringListTest, LoadingFromTheMiddleOfAStreamReadsTheRestAndCanEmptyIt)
{
  QBuffer Stream;
  Stream.setData("skip\r\nline 1\r\nline 2");
  Stream.open(QIODevice::ReadWrite);
  // Skips the six bytes of "skip\r\n". The list reads from this position on, yet the flag empties
  // the entire source, the skipped part included.
  Stream.seek(6);
  TRawByteStringList List;
  List.LoadFromStream(Stream, true);
  EXPECT_EQ(Lines(List), "[line 1][line 2]");
  EXPECT_EQ(Stream.size(), 0);

  ZelkTest::TempDir Dir;
  List.SaveToFile(Dir.File("source.eml"));
  TRawByteStringList Copy;
  Copy.LoadFromFile(Dir.File("source.eml"));
  EXPECT_EQ(Lines(Copy), "[line 1][line 2]");
}

TEST(MemoryStreamTest, LoadsAWholeStreamFromItsStart)
{
  QBuffer Source;
  Source.setData("0123456789");
  Source.open(QIODevice::ReadOnly);
  // Unlike the line list, the memory stream goes back to the start of its source, and it ends at
  // position 0, ready to be read.
  Source.seek(7);
  TMemoryStream Stream;
  Stream.LoadFromStream(Source);
  EXPECT_EQ(Stream.data(), QByteArray("0123456789"));
  EXPECT_EQ(Stream.pos(), 0);
  EXPECT_EQ(Stream.readAll(), QByteArray("0123456789"));

  ZelkTest::TempDir Dir;
  ZelkTest::WriteFile(Dir.File("f.bin"), QByteArray("\0\1\2", 3));
  Stream.LoadFromFile(Dir.File("f.bin"));
  EXPECT_EQ(Stream.data(), QByteArray("\0\1\2", 3));
  EXPECT_THROW(Stream.LoadFromFile(Dir.File("missing.bin")), Exception);
}

TEST(MemoryStreamTest, ASourceShorterThanItsSizeIsAReadError)
{
  ZelkTest::TShortDevice Source("only ten..", 100);  // announces more bytes than it delivers
  TMemoryStream Stream;
  EXPECT_THROW(Stream.LoadFromStream(Source), EReadError);
}

TEST(MemListTest, OwnsItsRecordsAndRemovesOnlyItsOwn)
{
  struct Record
  {
    explicit Record(int& Alive) : FAlive(Alive) { ++FAlive; }
    ~Record() { --FAlive; }
    int& FAlive;
  };
  int Alive = 0;
  TMemList<Record> List;
  List.Add(std::make_unique<Record>(Alive));
  List.Add(std::make_unique<Record>(Alive));
  Record* Second = List[1];
  // Never in the list and owned by this scope: were Remove to free it, it would be destroyed
  // twice.
  Record Stranger(Alive);
  EXPECT_EQ(Alive, 3);

  EXPECT_EQ(List.Remove(&Stranger), -1);
  EXPECT_EQ(Alive, 3);
  // Remove returns the former index and frees the record, so Second must not be used after this.
  EXPECT_EQ(List.Remove(Second), 1);
  EXPECT_EQ(Alive, 2);
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  // Only Stranger is left.
  EXPECT_EQ(Alive, 1);
}
}
