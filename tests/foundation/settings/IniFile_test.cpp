#include "foundation/settings/IniFile.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
const QByteArray Signature("\xEF\xBB\xBF");

TIniFile FromBytes(const QByteArray& bytes)
{
  TIniFile ini;
  ini.LoadFromBytes(bytes);
  return ini;
}
}

TEST(IniFile, KeepsEveryUntouchedLineByteForByte)
{
  // CR LF line ends, a comment, blank lines, spacing around "=", a byte that is not
  // UTF-8 and a line without "=": all of it comes back as it was; the changed key, the
  // new key and the new section are the only differences.
  const QByteArray input = "; written elsewhere\r\n"
                           "[Known]\r\n"
                           "  Spaced Key  =  spaced value \r\n"
                           "Change=old\r\n"
                           "Latin1=\xE9t\xE9\r\n"
                           "no equals sign here\r\n"
                           "\r\n"
                           "[Gone]\r\n"
                           "a=1\r\n"
                           "\r\n"
                           "[Foreign]\r\n"
                           "x=\xFF\xFE\r\n";
  TIniFile ini = FromBytes(input);
  ini.WriteString("known", "CHANGE", "new");
  ini.WriteString("Known", "Added", "1");
  ini.EraseSection("gone");
  ini.WriteString("Fresh", "k", "v");

  const QByteArray expected = Signature + "; written elsewhere\r\n"
                                          "[Known]\r\n"
                                          "  Spaced Key  =  spaced value \r\n"
                                          "Change=new\r\n"
                                          "Latin1=\xE9t\xE9\r\n"
                                          "no equals sign here\r\n"
                                          "Added=1\r\n"
                                          "\r\n"
                                          "[Foreign]\r\n"
                                          "x=\xFF\xFE\r\n"
                                          "\r\n"
                                          "[Fresh]\r\n"
                                          "k=v\r\n";
  EXPECT_EQ(ini.ToBytes(), expected);
  // Loading what was written gives the same bytes again.
  EXPECT_EQ(FromBytes(ini.ToBytes()).ToBytes(), expected);
}

// Every byte the program does not change survives the first save, and a file is stable from
// then on: no save takes another CR off a line.
TEST(IniFile, LinesKeepTheirOwnEndingsAtEverySave)
{
  const struct
  {
    const char* Name;
    QByteArray Input;
    QByteArray FirstSave;  // without the signature
  } cases[] = {
    {"lone CR before LF in an LF file", "[S]\na=1\r\r\nb=2\n", "[S]\na=1\r\r\nb=2\n"},
    {"CR LF line in an LF file", "[S]\na=1\r\nb=2\n", "[S]\na=1\r\nb=2\n"},
    {"LF line in a CR LF file", "[S]\r\na=1\nb=2\r\n", "[S]\r\na=1\nb=2\r\n"},
    {"CRs in a CR LF file", "[S]\r\r\n;c\r\r\r\n", "[S]\r\r\n;c\r\r\r\n"},
    {"CR inside a line", "[S]\nx=a\rb\n", "[S]\nx=a\rb\n"},
    {"no line end at the end", "[S]\na=1", "[S]\na=1\n"},
    {"a lone CR at the very end", "[S]\r\na=1\r", "[S]\r\na=1\r\r\n"},
    {"blank lines of both kinds", "\r\n\n[S]\n\r\n", "\r\n\n[S]\n\r\n"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const QByteArray first = FromBytes(c.Input).ToBytes();
    EXPECT_EQ(first, Signature + c.FirstSave);
    QByteArray again = first;
    for (int save = 0; save < 3; ++save)
      again = FromBytes(again).ToBytes();
    EXPECT_EQ(again, first);
  }
  // A changed line keeps its ending; a new one takes the file's.
  TIniFile ini = FromBytes("[S]\na=1\r\nb=2\n");
  ini.WriteString("S", "a", "3");
  ini.WriteString("S", "c", "4");
  EXPECT_EQ(ini.ToBytes(), Signature + "[S]\na=3\r\nb=2\nc=4\n");
}

// Values read back as they were written, blanks and quotes included; values of older files,
// trimmed and unquoted, read as before.
TEST(IniFile, ValuesThatTheLineCannotHoldPlainlyAreQuoted)
{
  const QString values[] = {"!@# ", " lead", "  ", "\t", "\"quoted\"", "\"", "\"\"", "\" half", "a \"b\" c", "", "plain"};
  TIniFile ini;
  for (int i = 0; i < int(std::size(values)); ++i)
    ini.WriteString("S", QString::number(i), values[i]);
  const QByteArray bytes = ini.ToBytes();
  EXPECT_TRUE(bytes.contains("0=\"!@# \"\n")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("10=plain\n"));
  const TIniFile again = FromBytes(bytes);
  for (int i = 0; i < int(std::size(values)); ++i)
    EXPECT_EQ(again.ReadString("S", QString::number(i)), values[i]) << i;
  // Writing the value it holds leaves the line as it was.
  TIniFile same = FromBytes(bytes);
  same.WriteString("S", "0", "!@# ");
  EXPECT_EQ(same.ToBytes(), bytes);

  const TIniFile older = FromBytes("[S]\nSpecChars=!@#\nPath=  /a b  \nQ=\"x\"\nOne=\"\n");
  EXPECT_EQ(older.ReadString("S", "SpecChars"), "!@#");
  EXPECT_EQ(older.ReadString("S", "Path"), "/a b");
  EXPECT_EQ(older.ReadString("S", "Q"), "x");
  EXPECT_EQ(older.ReadString("S", "One"), "\"");
}

TEST(IniFile, NamesCompareWithoutCaseAndValuesAreTrimmed)
{
  const TIniFile ini = FromBytes(Signature + "[MixedCase]\nSomeKey = some value \nDup=first\ndup=second\n[mixedcase]\nOther=x\n");
  EXPECT_EQ(ini.ReadString("MIXEDCASE", "somekey"), "some value");
  EXPECT_EQ(ini.ReadString("mixedCase", "SOMEKEY"), "some value");
  EXPECT_TRUE(ini.SectionExists("MIXEDCASE"));
  EXPECT_TRUE(ini.ValueExists("mixedcase", "someKEY"));
  EXPECT_FALSE(ini.ValueExists("mixedcase", "missing"));
  // The first of two equal names wins, in keys and in sections alike.
  EXPECT_EQ(ini.ReadString("MixedCase", "DUP"), "first");
  EXPECT_EQ(ini.ReadString("MixedCase", "Other", "none"), "none");
  EXPECT_EQ(ini.ReadSection("MixedCase"), QStringList({"SomeKey", "Dup"}));
  EXPECT_EQ(ini.ReadSections(), QStringList({"MixedCase"}));
}

TEST(IniFile, NumbersAndBooleans)
{
  struct Case
  {
    const char* Value;
    int32_t Integer;  // read with default -7
    bool Bool;        // read with default true
  };
  const Case cases[] = {
    {"12", 12, true},           {" -3 ", -3, true},   {"0", 0, false},      {"2", 2, true},
    {"$FF", 255, true},         {"0x10", 16, true},   {"$FFFFFFFF", -1, true}, {"abc", -7, true},
    {"", -7, true},             {"1.5", -7, true},    {"99999999999", -7, true}, {"yes", -7, true},
  };
  for (const Case& c : cases)
  {
    const TIniFile ini = FromBytes(QByteArray("[S]\nK=") + c.Value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", -7), c.Integer) << c.Value;
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.Bool) << c.Value;
  }
  const TIniFile ini = FromBytes("[S]\nBig=429512458460\n");
  EXPECT_EQ(ini.ReadInt64("S", "Big", 0), 429512458460);
  EXPECT_EQ(ini.ReadInt64("S", "Missing", 5), 5);
}

TEST(IniFile, WrittenValuesStayOnTheirLine)
{
  // A line break in a value (a search text, say) must not plant a key on the next read.
  TIniFile ini;
  ini.WriteString("SearchHistory", "1", "abc\r\n[Update]\nInstall=1");
  ini.WriteBool("Flags", "On", true);
  const TIniFile again = FromBytes(ini.ToBytes());
  EXPECT_FALSE(again.SectionExists("Update"));
  EXPECT_EQ(again.ReadString("SearchHistory", "1"), "abc  [Update] Install=1");
  EXPECT_EQ(again.ReadString("Flags", "On"), "1");
}

TEST(IniFile, ErasedSectionReturnsToItsPlace)
{
  TIniFile ini = FromBytes("[A]\na=1\n[Files]\n1=x\n2=y\n[B]\nb=2\n");
  ini.EraseSection("files");
  EXPECT_FALSE(ini.SectionExists("Files"));
  EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"}));
  ini.WriteString("Files", "1", "z");
  EXPECT_EQ(ini.ToBytes(), Signature + "[A]\na=1\n[Files]\n1=z\n[B]\nb=2\n");
  ini.DeleteKey("B", "b");
  EXPECT_FALSE(ini.ValueExists("B", "b"));
}

TEST(IniFile, FilesOnDisk)
{
  ZelkTest::TempDir dir;
  // A missing file is an empty object; writing creates it with the signature, private.
  TIniFile ini(dir.File("new.ini"));
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  ini.WriteString("S", "K", "Grüße");
  ini.UpdateFile();
  EXPECT_EQ(ZelkTest::ReadFile(dir.File("new.ini")), Signature + "[S]\nK=Gr\xC3\xBC\xC3\x9F" "e\n");
  struct stat info{};
  ASSERT_EQ(::stat(QFile::encodeName(dir.File("new.ini")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(TIniFile(dir.File("new.ini")).ReadString("s", "k"), "Grüße");

  // A file far larger than any settings file is refused rather than read.
  QFile big(dir.File("big.ini"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(TIniFile::MaxFileSize + 1));
  big.close();
  EXPECT_THROW(TIniFile{dir.File("big.ini")}, EIniFileError);

  // A file that cannot be written over reports it.
  TIniFile nowhere;
  nowhere.SetFileName(dir.File("no/such/folder/x.ini"));
  EXPECT_THROW(nowhere.UpdateFile(), EIniFileError);
}
