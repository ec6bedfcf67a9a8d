/*
 * Checks how style templates are loaded from a settings folder, upgraded from three older binary
 * formats, saved to Styles4.dat and put onto text and paragraph formats. RecordBytes builds the
 * old files byte by byte, so their reader is tested against the layout and not against a writer of
 * its own. LoadStyleTemplates prefers Styles4.dat, then the newest old file, then the built-in
 * defaults, and writes nothing; what it had to make waits for SaveStyleTemplates, with Changed
 * set. The tests lean on that split when they look at the folder between the two calls.
 */
#include "richtext/StyleTemplates.h"

#include "TestSupport.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/Charsets.h"
#include "richtext/RichDocument.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QtEndian>
#include <array>
#include <gtest/gtest.h>
#include <set>

namespace
{
// The old files' records, laid out by hand from their documented offsets.
struct TRecord
{
  QString Name;
  QByteArray FontName = "Verdana";
  int Size = 14;
  uint32_t Color = 0x0000FF;
  uint32_t BackColor = 0x1FFFFFFF;
  uint8_t Style = 1;  // bold
  int VShift = 0, CharScale = 100, CharSpacing = 0;
  // Neighbouring numbers differ, so a field read from the wrong offset shows up in the test of the
  // upgrade.
  int FirstIndent = 5, LeftIndent = 10, RightIndent = 15, SpaceBefore = 20, SpaceAfter = 25;
  uint8_t Alignment = 2;
  int LineSpacing = 150;
  uint8_t LineSpacingType = 0;
  uint16_t ShortCut = 0;
  uint8_t UnderlineType = 0;
  uint32_t UnderlineColor = 0x1FFFFFFF;
  uint32_t ParaColor = 0x1FFFFFFF;
};

TRecord Rec(const QString& name)
{
  TRecord r;
  r.Name = name;
  return r;
}

TRVStyleTemplate Templ(const QString& name, int id = 0)
{
  TRVStyleTemplate t;
  t.Name = name;
  t.Id = id;
  return t;
}

void Put32(QByteArray& bytes, int offset, uint32_t value)
{
  qToLittleEndian<uint32_t>(value, bytes.data() + offset);
}

// Writes UTF-16 units of two bytes each and no closing zero: the zeroed record supplies it, so the
// name has to end before the record does.
void PutName(QByteArray& bytes, int offset, const QString& name)
{
  for (int i = 0; i < name.size(); ++i)
    qToLittleEndian<uint16_t>(name[i].unicode(), bytes.data() + offset + 2 * i);
}

// Lays one record out in the given format. Up to offset 283 the three agree; Styles3 then puts 8
// bytes for the underline in between, which moves the paragraph fields from 284 to 292 and those
// after them, up to the line spacing type, by the same 8.
QByteArray RecordBytes(const TRecord& r, TOldStylesFormat format)
{
  QByteArray bytes(format == TOldStylesFormat::Styles3 ? 844 : 828, '\0');
  // The font name is a length byte with the characters after it, in the 256 bytes before the size,
  // so it can have 255 bytes at most.
  bytes[0] = char(r.FontName.size());
  bytes.replace(1, r.FontName.size(), r.FontName);
  Put32(bytes, 256, uint32_t(r.Size));
  Put32(bytes, 260, r.Color);
  Put32(bytes, 264, r.BackColor);
  bytes[268] = 1;
  bytes[269] = char(r.Style);
  Put32(bytes, 272, uint32_t(r.VShift));
  Put32(bytes, 276, uint32_t(r.CharScale));
  Put32(bytes, 280, uint32_t(r.CharSpacing));
  const bool v3 = format == TOldStylesFormat::Styles3;
  int at = v3 ? 292 : 284;
  for (const int value : {r.FirstIndent, r.LeftIndent, r.RightIndent, r.SpaceBefore, r.SpaceAfter})
  {
    Put32(bytes, at, uint32_t(value));
    at += 4;
  }
  bytes[v3 ? 312 : 304] = char(r.Alignment);
  Put32(bytes, v3 ? 316 : 308, uint32_t(r.LineSpacing));
  bytes[v3 ? 320 : 312] = char(r.LineSpacingType);
  // The tail is where the formats part: the oldest has no shortcut and its name starts at 314,
  // Styles2 puts a two-byte shortcut there and moves the name to 316, and Styles3 places a
  // paragraph colour ahead of both.
  switch (format)
  {
  case TOldStylesFormat::Styles: PutName(bytes, 314, r.Name); break;
  case TOldStylesFormat::Styles2:
    qToLittleEndian<uint16_t>(r.ShortCut, bytes.data() + 314);
    PutName(bytes, 316, r.Name);
    break;
  case TOldStylesFormat::Styles3:
    bytes[284] = char(r.UnderlineType);
    Put32(bytes, 288, r.UnderlineColor);
    Put32(bytes, 324, r.ParaColor);
    qToLittleEndian<uint16_t>(r.ShortCut, bytes.data() + 328);
    PutName(bytes, 330, r.Name);
    break;
  }
  return bytes;
}

QByteArray FileBytes(const std::vector<TRecord>& records, TOldStylesFormat format)
{
  QByteArray bytes;
  for (const TRecord& r : records)
    bytes += RecordBytes(r, format);
  return bytes;
}

QFont DefaultFont()
{
  return QFont(QStringLiteral("Arial"), 12);
}

class StyleTemplatesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Entry 414 names the eight defaults, divided by bars, and 435 the sample style; the expected
    // name lists rest on these. TearDown empties the table again, so the texts don't reach tests
    // outside the fixture.
    SetLangTexts({{"414", "T0|T1|T2|T3|T4|T5|T6|T7"}, {"432", "Default line"}, {"435", "Sample line"}});
  }
  void TearDown() override { SetLangTexts({}); }

  // A failed assertion here leaves only this helper, and the test goes on. The file is closed when
  // it goes out of scope, so the bytes are there for the next load.
  void Write(const QString& name, const QByteArray& bytes) const
  {
    QFile file(QDir(Dir.Path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray Read(const QString& name) const
  {
    QFile file(QDir(Dir.Path()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Exists(const QString& name) const { return QFile::exists(QDir(Dir.Path()).filePath(name)); }

  ZelkTest::TempDir Dir;
};

QStringList Names(const TRVStyleTemplateCollection& styles)
{
  QStringList names;
  for (const TRVStyleTemplate& t : styles.Items)
    names << t.Name;
  return names;
}

const QStringList DefaultNames{"%%default%%", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"};

struct TOldFileCase
{
  const char* What;
  const char* FileName;
  TOldStylesFormat Format;
  bool KeepsShortCuts;
  // Stands for the underline fields and the paragraph colour alike, since Styles3 alone has room
  // for them.
  bool KeepsUnderline;
};

class OldStyleFilesTest : public StyleTemplatesTest, public ::testing::WithParamInterface<TOldFileCase>
{
};

// Each old file alone: the default template first, the eight defaults, then the user records in
// file order, the first of them included.
TEST_P(OldStyleFilesTest, UpgradeKeepsEveryUserRecordWithWhatItsFormatHolds)
{
  const TOldFileCase& c = GetParam();
  // Of this record only the shortcut is looked for afterwards; its font, Verdana 14, yields to the
  // default font, Arial 12.
  TRecord def = Rec("%%default%%");
  def.ShortCut = 0x4031;
  TRecord first = Rec("First");
  first.ShortCut = 0x6041;
  first.UnderlineType = 2;
  first.UnderlineColor = 0x00FF00;
  first.ParaColor = 0x123456;
  first.BackColor = 0x00FFFF;
  // The marker name turns into the text of entry 435, Sample line, and the record keeps its place
  // in the file order.
  TRecord sample = Rec("%%samplestyle%%");
  sample.Size = 9;
  TRecord second = Rec("Second");
  second.FontName = "Courier";
  second.Size = 20;
  second.Style = 2;
  second.ShortCut = 0xC042;
  Write(c.FileName, FileBytes({def, first, sample, second}, c.Format));

  TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  EXPECT_TRUE(loaded.Changed);
  EXPECT_EQ(Names(loaded.Styles), DefaultNames + QStringList({"First", "Sample line", "Second"}));

  const TRVStyleTemplate& d = loaded.Styles.Items[0];
  EXPECT_EQ(d.TextStyle.FontName, "Arial");
  EXPECT_EQ(d.TextStyle.Size, 12);
  EXPECT_EQ(d.ValidTextProperties, DefaultTextProperties);
  EXPECT_EQ(d.ShortCut, c.KeepsShortCuts ? 0x4031 : 0);

  // Item 0 is the default template and 1 to 8 are the built-in ones, so the user's records begin
  // at 9.
  const TRVStyleTemplate& f = loaded.Styles.Items[9];
  EXPECT_EQ(f.TextStyle.FontName, "Verdana");
  EXPECT_EQ(f.TextStyle.Size, 14);
  EXPECT_EQ(f.TextStyle.Color, 0x0000FFu);
  EXPECT_EQ(f.TextStyle.BackColor, 0x00FFFFu);
  EXPECT_EQ(f.TextStyle.Style, fsBold);
  EXPECT_EQ(f.ParaStyle.FirstIndent, 5);
  EXPECT_EQ(f.ParaStyle.LeftIndent, 10);
  EXPECT_EQ(f.ParaStyle.RightIndent, 15);
  EXPECT_EQ(f.ParaStyle.SpaceBefore, 20);
  EXPECT_EQ(f.ParaStyle.SpaceAfter, 25);
  EXPECT_EQ(f.ParaStyle.Alignment, 2);
  EXPECT_EQ(f.ParaStyle.LineSpacing, 150);
  EXPECT_EQ(f.ValidTextProperties, UserTextProperties);
  EXPECT_EQ(f.ValidParaProperties, TemplateParaProperties);
  EXPECT_EQ(f.Kind, rvstkParaText);
  // A format that can't hold a value has to give the neutral one: 0 for the shortcut and the
  // underline type, clNone for the colours.
  EXPECT_EQ(f.ShortCut, c.KeepsShortCuts ? 0x6041 : 0);
  EXPECT_EQ(f.TextStyle.UnderlineType, c.KeepsUnderline ? 2 : 0);
  EXPECT_EQ(f.TextStyle.UnderlineColor, c.KeepsUnderline ? 0x00FF00u : clNone);
  EXPECT_EQ(f.ParaStyle.BackgroundColor, c.KeepsUnderline ? 0x123456u : clNone);

  EXPECT_EQ(loaded.Styles.Items[10].TextStyle.Size, 9);
  const TRVStyleTemplate& s = loaded.Styles.Items[11];
  EXPECT_EQ(s.TextStyle.FontName, "Courier");
  EXPECT_EQ(s.TextStyle.Style, fsItalic);
  EXPECT_EQ(s.ShortCut, c.KeepsShortCuts ? 0xC042 : 0);

  // Ids stay unique, so every line of the box names one template.
  std::set<int> ids;
  for (const TRVStyleTemplate& t : loaded.Styles.Items)
    ids.insert(t.Id);
  EXPECT_EQ(ids.size(), loaded.Styles.Items.size());
}

// The What text becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
  Files, OldStyleFilesTest,
  ::testing::Values(TOldFileCase{"oldest", "Styles.dat", TOldStylesFormat::Styles, false, false},
                    TOldFileCase{"second", "Styles2.dat", TOldStylesFormat::Styles2, true, false},
                    TOldFileCase{"third", "Styles3.dat", TOldStylesFormat::Styles3, true, true}),
  [](const auto& info) { return std::string(info.param.What); });

TEST_F(StyleTemplatesTest, TheNewestOldFileIsTheOneRead)
{
  Write("Styles.dat", FileBytes({Rec("Oldest")}, TOldStylesFormat::Styles));
  Write("Styles2.dat", FileBytes({Rec("Middle")}, TOldStylesFormat::Styles2));
  EXPECT_EQ(Names(LoadStyleTemplates(Dir.Path(), DefaultFont()).Styles), DefaultNames + QStringList{"Middle"});
  // The load above must not leave a Styles4.dat behind, or the next one would read that and never
  // see Newest.
  Write("Styles3.dat", FileBytes({Rec("Newest")}, TOldStylesFormat::Styles3));
  EXPECT_EQ(Names(LoadStyleTemplates(Dir.Path(), DefaultFont()).Styles), DefaultNames + QStringList{"Newest"});
}

TEST_F(StyleTemplatesTest, FontNamesAreReadInTheConfiguredCodePage)
{
  const QString before = AnsiCharSet();
  const struct
  {
    const char* Page;
    // The bytes go into the record raw: E9 opens a longer sequence in UTF-8 and nothing follows
    // it, so the fallback applies; CF F0 are two Cyrillic letters in windows-1251.
    QByteArray Bytes;
    QString Name;
  } cases[] = {
    {"UTF-8", "Caf\xc3\xa9", QStringLiteral("Caf\u00e9")},
    // Bytes that are no UTF-8 read as the western page.
    {"UTF-8", "Caf\xe9", QStringLiteral("Caf\u00e9")},
    {"windows-1251", "\xcf\xf0", QStringLiteral("\u041f\u0440")},
  };
  for (const auto& c : cases)
  {
    SetAnsiCharSet(c.Page);
    TRecord record = Rec("Named");
    record.FontName = c.Bytes;
    const TOldStyles old = ReadOldStyles(RecordBytes(record, TOldStylesFormat::Styles2), TOldStylesFormat::Styles2,
                                         DefaultFont());
    ASSERT_EQ(old.TextStyles.size(), 1u);
    EXPECT_EQ(old.TextStyles[0].FontName, c.Name) << c.Page;
  }
  SetAnsiCharSet(before);
}

TEST_F(StyleTemplatesTest, ACutLastRecordIsLeftOut)
{
  QByteArray bytes = FileBytes({Rec("Whole"), Rec("Cut")}, TOldStylesFormat::Styles2);
  // One byte short of 2 * 828 = 1656, the second record is incomplete; the first must still load.
  bytes.chop(1);
  Write("Styles2.dat", bytes);
  EXPECT_EQ(Names(LoadStyleTemplates(Dir.Path(), DefaultFont()).Styles), DefaultNames + QStringList{"Whole"});
}

TEST_F(StyleTemplatesTest, AStyleWhosePartnerIsMissingIsSkipped)
{
  // The reader splits a record into a text style and a paragraph style. Taking the last paragraph
  // style away leaves Lost with half a pair, which the upgrade must drop without disturbing Kept.
  TOldStyles old = ReadOldStyles(FileBytes({Rec("Kept"), Rec("Lost")}, TOldStylesFormat::Styles2),
                                 TOldStylesFormat::Styles2, DefaultFont());
  ASSERT_EQ(old.ParaStyles.size(), 2u);
  old.ParaStyles.pop_back();
  EXPECT_EQ(Names(UpgradeOldStyles(old, DefaultFont())), DefaultNames + QStringList{"Kept"});
}

// A program or tool that never set its settings folder neither reads the current folder's file
// as the user's nor leaves one there.
TEST_F(StyleTemplatesTest, WithoutASettingsFolderTheCurrentFolderIsNeitherReadNorWritten)
{
  const QString Before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.Path()));
  // Set up right after the change of folder, so the way back is taken on an early return too.
  const auto Back = qScopeGuard([&] { QDir::setCurrent(Before); });
  // A valid Styles4.dat is put into the current folder first. Were the empty path taken as the
  // current folder, the second load would return Kept as the last name.
  TLoadedStyles Kept = LoadStyleTemplates(Dir.Path(), DefaultFont());
  Kept.Styles.Items.back().Name = "Kept";
  Kept.Changed = true;
  SaveStyleTemplates(Dir.Path(), Kept);
  const QByteArray Stored = Read("Styles4.dat");

  TLoadedStyles Loaded = LoadStyleTemplates(QString(), DefaultFont());
  EXPECT_EQ(Names(Loaded.Styles), DefaultNames);
  EXPECT_FALSE(Loaded.KeepForeignFile);
  Loaded.Styles.Items.back().Name = "Changed";
  SaveStyleTemplates(QString(), Loaded);
  EXPECT_TRUE(Loaded.Changed) << "the change waits for a folder";
  EXPECT_EQ(Read("Styles4.dat"), Stored);
}

TEST_F(StyleTemplatesTest, WithoutAnyFileTheDefaultsAreMadeAndWrittenAtTheNextSave)
{
  TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  EXPECT_EQ(Names(loaded.Styles), DefaultNames);
  EXPECT_FALSE(Exists("Styles4.dat"));
  SaveStyleTemplates(Dir.Path(), loaded);
  EXPECT_FALSE(loaded.Changed);
  EXPECT_EQ(ReadStylesFile(Read("Styles4.dat")), loaded.Styles);
}

TEST_F(StyleTemplatesTest, TheDefaultsHaveTheirFontsColoursAndSpacing)
{
  const std::vector<TRVStyleTemplate> defaults = DefaultStyleTemplates();
  ASSERT_EQ(defaults.size(), 8u);
  for (const TRVStyleTemplate& t : defaults)
    EXPECT_EQ(t.TextStyle.FontName, "Calibri") << t.Name.toStdString();
  EXPECT_EQ(defaults[0].TextStyle.Color, 0xFF6633u);
  EXPECT_EQ(defaults[0].ParaStyle.SpaceBefore, 12);
  EXPECT_EQ(defaults[2].TextStyle.Size, 28);
  EXPECT_EQ(defaults[3].ParaStyle.SpaceAfter, 8);
  EXPECT_EQ(defaults[5].TextStyle.Style, fsBold);
  const TRVSTParaInfo& quote = defaults[6].ParaStyle;
  EXPECT_EQ(defaults[6].TextStyle.Style, fsItalic);
  EXPECT_EQ(defaults[6].TextStyle.Color, clGray);
  // Alignment 2 is centred: the last test follows the same template into a block, where it must
  // arrive as AlignHCenter with margins of 40, 40, 10 and 8.
  EXPECT_EQ((std::array{quote.Alignment, quote.LeftIndent, quote.RightIndent, quote.SpaceBefore, quote.SpaceAfter}),
            (std::array{2, 40, 40, 10, 8}));
  EXPECT_EQ(defaults[7].ParaStyle.LeftIndent, 30);
  EXPECT_EQ(defaults[7].ParaStyle.RightIndent, 0);
}

TEST_F(StyleTemplatesTest, TheUpgradeIsWrittenAtTheNextSaveAndReadsBackEqual)
{
  TRecord mine = Rec("Mine");
  mine.CharSpacing = 2;
  mine.ShortCut = 0x4051;
  Write("Styles3.dat",
        FileBytes({Rec("%%default%%"), mine}, TOldStylesFormat::Styles3));
  TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  SaveStyleTemplates(Dir.Path(), loaded);
  EXPECT_FALSE(Exists("Styles4.dat.bak"));
  // The old file stays for an older installation; the new one is read from now on.
  EXPECT_TRUE(Exists("Styles3.dat"));
  TLoadedStyles again = LoadStyleTemplates(Dir.Path(), DefaultFont());
  EXPECT_FALSE(again.Changed);
  EXPECT_EQ(again.Styles, loaded.Styles);
}

TEST_F(StyleTemplatesTest, AFileWithoutTheDefaultTemplateGainsItAtTheTop)
{
  TRVStyleTemplateCollection styles;
  styles.Insert(Templ("Only", 7));
  Write("Styles4.dat", StylesFileBytes(styles));
  const TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), QFont("Courier", 9));
  ASSERT_EQ(Names(loaded.Styles), (QStringList{"%%default%%", "Only"}));
  EXPECT_EQ(loaded.Styles.Items[0].TextStyle.FontName, "Courier");
  EXPECT_EQ(loaded.Styles.Items[0].TextStyle.Size, 9);
  EXPECT_NE(loaded.Styles.Items[0].Id, 7);
  EXPECT_GT(loaded.Styles.Items[0].Id, 0);
}

TEST_F(StyleTemplatesTest, TheDefaultTemplateAlwaysMirrorsTheDefaultFont)
{
  TRVStyleTemplateCollection styles;
  TRVStyleTemplate old = Templ("%%default%%", 3);
  // Shortcut and id survive the load, while font and size are replaced by those of the default
  // font: Times 30 becomes Arial 12.
  old.ShortCut = 0x4044;
  old.TextStyle.FontName = "Times";
  old.TextStyle.Size = 30;
  styles.Insert(old);
  Write("Styles4.dat", StylesFileBytes(styles));
  const auto loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  const TRVStyleTemplate& d = loaded.Styles.Items.at(0);
  EXPECT_EQ(d.TextStyle.FontName, "Arial");
  EXPECT_EQ(d.TextStyle.Size, 12);
  EXPECT_EQ(d.ValidTextProperties, DefaultTextProperties);
  EXPECT_EQ(d.ShortCut, 0x4044);
  EXPECT_EQ(d.Id, 3);
}

TEST_F(StyleTemplatesTest, AFileThatIsNotOursIsKeptBeforeTheFirstSave)
{
  // The text has 30 bytes; 31 takes in its closing zero, so the copy has to keep zero bytes too.
  const QByteArray foreign("\x01\x02 another program's templates", 31);
  Write("Styles4.dat", foreign);
  // An unreadable Styles4.dat leads to the defaults and not to the next older file, so Ignored
  // must not appear.
  Write("Styles2.dat", FileBytes({Rec("Ignored")}, TOldStylesFormat::Styles2));
  TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  EXPECT_EQ(Names(loaded.Styles), DefaultNames);
  EXPECT_EQ(Read("Styles4.dat"), foreign);
  SaveStyleTemplates(Dir.Path(), loaded);
  EXPECT_EQ(Read("Styles4.dat.bak"), foreign);
  EXPECT_TRUE(ReadStylesFile(Read("Styles4.dat")).has_value());

  // Once the file is ours the copy is not touched again.
  loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
  loaded.Styles.Items[1].Name = "Renamed";
  loaded.Changed = true;
  SaveStyleTemplates(Dir.Path(), loaded);
  // A second copy at this save would replace the foreign bytes with our own file and lose them.
  EXPECT_EQ(Read("Styles4.dat.bak"), foreign);
}

// Our file damaged in the usual ways: each gives the defaults and stays as it is until a save,
// which keeps it first.
TEST_F(StyleTemplatesTest, ADamagedFileGivesTheDefaultsAndIsKept)
{
  // With no old styles the upgrade yields the built-in set, to which Mine is added; a name list
  // without Mine thus shows the defaults and not a half-read file.
  TRVStyleTemplateCollection styles = UpgradeOldStyles({}, DefaultFont());
  styles.Insert(Templ("Mine"));
  const QByteArray good = StylesFileBytes(styles);
  // The undamaged bytes must read back, or the cases below could fail for another reason than
  // their damage.
  ASSERT_EQ(ReadStylesFile(good), styles);
  QByteArray flipped = good;
  // FontSize= is 9 characters long, so the index plus 9 is the first digit of the number.
  flipped[flipped.indexOf("FontSize=") + 9] = 'x';
  QByteArray duplicate = good;
  duplicate.replace("Id=2\n", "Id=1\n");
  QByteArray badEscape = good;
  badEscape.replace("Name=Mine", "Name=Mi%G");
  const struct
  {
    const char* What;
    QByteArray Bytes;
  } cases[] = {
    {"emptied", QByteArray()},
    {"cut inside the magic", good.left(10)},
    {"a byte flipped in a number", flipped},
    {"two templates with one id", duplicate},
    {"a bad escape", badEscape},
    {"a property before any template", StylesFileMagic + "\nName=x\n"},
    {"a size of zero", QByteArray(good).replace("FontSize=12", "FontSize=0")},
  };
  for (const auto& c : cases)
  {
    Write("Styles4.dat", c.Bytes);
    // Removes the copy of the previous case, so the one compared below was made by this save.
    QFile::remove(QDir(Dir.Path()).filePath("Styles4.dat.bak"));
    TLoadedStyles loaded = LoadStyleTemplates(Dir.Path(), DefaultFont());
    EXPECT_EQ(Names(loaded.Styles), DefaultNames) << c.What;
    EXPECT_EQ(Read("Styles4.dat"), c.Bytes) << c.What;
    SaveStyleTemplates(Dir.Path(), loaded);
    EXPECT_EQ(Read("Styles4.dat.bak"), c.Bytes) << c.What;
  }
}

TEST_F(StyleTemplatesTest, EveryPropertyReadsBackWithLengthsInTwips)
{
  // The name carries a percent sign and a line break: with one property per line both have to be
  // escaped, as %25 and %0D%0A.
  TRVStyleTemplate t = Templ("50% off\r\nnext line", 12);
  t.Kind = rvstkText;
  t.ShortCut = 0xE041;
  TRVSTFontInfo& f = t.TextStyle;
  f.FontName = "Noto Sans";
  f.Size = 17;
  f.Color = 0x010203;
  f.BackColor = 0x040506;
  f.Charset = 204;
  f.Style = fsItalic | fsStrikeOut;
  f.VShift = -33;
  f.CharScale = 150;
  f.CharSpacing = 3;
  f.UnderlineType = 9;
  f.UnderlineColor = clHighlight;
  TRVSTParaInfo& p = t.ParaStyle;
  p.FirstIndent = -20;
  p.LeftIndent = 40;
  p.RightIndent = 7;
  p.SpaceBefore = 1;
  p.SpaceAfter = 2;
  p.Alignment = 3;
  p.LineSpacing = 12;
  p.LineSpacingType = 3;
  p.BackgroundColor = 0x0A0B0C;
  t.ValidTextProperties = rvfiBold | rvfiColor;
  t.ValidParaProperties = rvpiAlignment;
  TRVStyleTemplateCollection styles;
  styles.Insert(t);
  const QByteArray bytes = StylesFileBytes(styles);
  EXPECT_TRUE(bytes.startsWith(StylesFileMagic + '\n'));
  // One pixel counts 15 twips: 40 * 15 = 600, and for the letter spacing 3 * 15 = 45.
  EXPECT_TRUE(bytes.contains("\nLeftIndent=600\n"));
  EXPECT_TRUE(bytes.contains("\nCharSpacing=45\n"));
  EXPECT_TRUE(bytes.contains("\nName=50%25 off%0D%0Anext line\n"));
  EXPECT_EQ(ReadStylesFile(bytes), styles);
  // A key a later version adds is passed over.
  EXPECT_EQ(ReadStylesFile(QByteArray(bytes).append("Outline=1\n")), styles);
}

TEST_F(StyleTemplatesTest, ATemplateImposesOnlyTheTextPropertiesItDefines)
{
  QTextCharFormat start;
  start.setFontWeight(QFont::Bold);
  start.setFontFamilies({"Arial"});
  start.setFontPointSize(30);
  TRVStyleTemplate def;
  // The default template defines font name and size but neither weight nor colour, so bold stays
  // and no colour is set.
  MakeDefaultTemplate(def, QFont("Courier", 9));
  const QTextCharFormat byDefault = TemplateTextFormat(start, def);
  EXPECT_EQ(byDefault.fontFamilies().toStringList(), QStringList{"Courier"});
  EXPECT_EQ(byDefault.fontPointSize(), 9);
  EXPECT_EQ(byDefault.fontWeight(), QFont::Bold);
  EXPECT_FALSE(byDefault.hasProperty(QTextFormat::ForegroundBrush));

  const std::vector<TRVStyleTemplate> defaults = DefaultStyleTemplates();
  const QTextCharFormat heading = TemplateTextFormat(start, defaults[0]);
  // The heading defines its weight as well, and as it is not bold the text's bold goes: a property
  // that is defined and off counts as much as one that is on.
  EXPECT_EQ(heading.fontWeight(), QFont::Normal);
  EXPECT_EQ(TextColorOf(heading), 0xFF6633u);
  // Black text follows the theme's text colour.
  TRVStyleTemplate black = defaults[5];
  black.TextStyle.Color = clBlack;
  EXPECT_EQ(TextColorOf(TemplateTextFormat(start, black)), clWindowText);
}

TEST_F(StyleTemplatesTest, ATemplatesParagraphPropertiesReachTheBlock)
{
  QTextBlockFormat start;
  start.setAlignment(Qt::AlignRight);
  const QTextBlockFormat quote = TemplateParaFormat(start, DefaultStyleTemplates()[6]);
  EXPECT_EQ(quote.alignment(), Qt::AlignHCenter);
  EXPECT_EQ((std::array{quote.leftMargin(), quote.rightMargin(), quote.topMargin(), quote.bottomMargin()}),
            (std::array{40.0, 40.0, 10.0, 8.0}));
  TRVStyleTemplate onlyAlignment = DefaultStyleTemplates()[6];
  // The margins of 40 are still in the template; without their bits in the mask they must not even
  // appear as properties of the block.
  onlyAlignment.ValidParaProperties = rvpiAlignment;
  const QTextBlockFormat aligned = TemplateParaFormat(QTextBlockFormat(), onlyAlignment);
  EXPECT_EQ(aligned.alignment(), Qt::AlignHCenter);
  EXPECT_FALSE(aligned.hasProperty(QTextFormat::BlockLeftMargin));
}
}  // namespace
