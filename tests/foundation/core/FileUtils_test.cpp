/*
 * Exercises the file helpers against real files: making and checking names, formatting sizes,
 * bounded reading, finding and deleting, temporary files, zipping, atomic writing and the free
 * space check. Tests that touch the disk work in a temporary folder or a settings sandbox of their
 * own. Where a helper takes its folder from Params, the test changes the Params field first and
 * then calls the helper.
 */
#include "foundation/core/FileUtils.h"

#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Lists plain files sorted by name. Without QDir::Hidden in the filter, names starting with a dot
// do not show up here, so an equal list says nothing about them.
QStringList Names(const QString& folder)
{
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}
}

TEST(FileUtils, FileNameFunctions)
{
  ZelkTest::TempDir dir;
  const QString d = dir.Path() + "/";
  // These taken names set up the cases below. report-1 is taken, so the first free counter for
  // report is 2, while report-5 leaves a gap that must not be skipped.
  for (const char* name : {"report.txt", "report-1.txt", "my-file.txt", "report-5.txt", "noext", "a.b.c", "x-0.txt"})
    ZelkTest::WriteFile(d + name, "");
  struct Case
  {
    const char* Name;
    const char* Expected;
  };
  // Free names come back unchanged; a taken name gets the first free counter.
  for (const Case& c : {Case{"free.txt", "free.txt"}, {"report.txt", "report-2.txt"}, {"my-file.txt", "my-file-1.txt"},
                        {"report-5.txt", "report-2.txt"}, {"noext", "noext-1"}, {"a.b.c", "a.b-1.c"}, {"x-0.txt", "x-0-1.txt"}})
    EXPECT_EQ(GetNewFileName(d + c.Name), d + c.Expected) << c.Name;
  EXPECT_EQ(GetNewFileName(d + "report-1.txt"), d + "report-2.txt");
  // A folder whose name has a dot does not lend its "extension".
  QDir().mkpath(d + "v1.2/");
  ZelkTest::WriteFile(d + "v1.2/file", "");
  EXPECT_EQ(GetNewFileName(d + "v1.2/file"), d + "v1.2/file-1");

  // 90 letters, 10 characters that are replaced and 100 more letters make 200. The result is cut
  // to 150, and positions 90 to 99 hold one underscore for each replaced character.
  const QString subject = QString(90, u'a') + ":?\"*/<>\\|" + QChar(7) + QString(100, u'b');
  const QString converted = ConvertToFileName(subject);
  EXPECT_EQ(converted.size(), 150);
  EXPECT_EQ(converted.mid(90, 10), "__________");
  EXPECT_EQ(ConvertToFileName("Bank: my account?"), "Bank_ my account_");

  // The name test ignores case but wants the full number, so temp.1.zelk fails. A colon before the
  // first slash marks a remote path, which is never a local temporary file; in /a:b/ the colon
  // comes after a slash and is part of a folder name.
  for (auto [name, expected] : {std::pair{"/tmp/z/temp.12345678.zelk", true}, {"/tmp/z/TEMP.12345678.ZELK", true},
                                {"temp.1.zelk", false}, {"server:/data/temp.12345678.zelk", false},
                                {"inet://server/temp.12345678.zelk", false}, {"/a:b/temp.12345678.zelk", true}})
    EXPECT_EQ(IsTempFileName(name), expected) << name;

  // The unit is chosen before rounding: 1048575 is still below 1 MB, so it is divided by 1024 and
  // the 1023.999 is shown as 1024.0 KB. GB is the largest unit used here, and a negative size
  // stays in bytes.
  for (auto [size, text] : {std::pair<int64_t, const char*>{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"},
                            {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {1610612736, "1.5 GB"},
                            {5497558138880, "5120.0 GB"}, {-5, "-5 B"}})
    EXPECT_EQ(FileSizeToString(size), text) << size;

  // A folder gives -1 just like a missing file, which keeps both apart from an empty file of size
  // 0.
  EXPECT_EQ(GetFileSize(d + "missing"), -1);
  EXPECT_EQ(GetFileSize(d + "v1.2"), -1);
  ZelkTest::WriteFile(d + "five", "12345");
  EXPECT_EQ(GetFileSize(d + "five"), 5);
}

// A name made from an item text stays one valid name inside its folder.
TEST(FileUtils, ConvertToFileNameStaysInItsFolder)
{
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E, two UTF-16 units
  // "." and ".." would name a folder, so their dots are replaced, while "..." is an ordinary name.
  // The limit is 150 UTF-16 units: 149 letters plus the pair would need 151, so the whole pair is
  // dropped; with 148 letters the pair just fits and the "b" goes.
  const struct
  {
    QString Text;
    QString Expected;
  } cases[] = {
    {".", "_"},
    {"..", "__"},
    {"...", "..."},
    {"../x", ".._x"},
    {".hidden", ".hidden"},
    {"", ""},
    {QString(149, u'a') + clef, QString(149, u'a')},  // the limit falls inside the pair
    {QString(148, u'a') + clef + "b", QString(148, u'a') + clef},
    {QString("a") + QChar(0xD800) + "b" + QChar(0xDC00), "a_b_"},  // halves without their partner
  };
  for (const auto& c : cases)
  {
    const QString name = ConvertToFileName(c.Text);
    EXPECT_EQ(name, c.Expected) << c.Text.toStdString();
    // Half of a surrogate pair does not survive the way to UTF-8 and back, so this comparison
    // fails if a cut or a replacement leaves one behind.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "a name that UTF-8 can hold";
  }
}

// A device that never ends, recording the largest read it is asked for.
class TEndless : public QIODevice
{
public:
  qint64 Largest = 0;
  // A sequential device has no known length, so a reader cannot size its buffer from it in
  // advance.
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 size) override
  {
    Largest = std::max(Largest, size);
    std::fill_n(data, size, 'x');
    return size;
  }
  qint64 writeData(const char*, qint64) override { return -1; }
};

// Bounded reads take what there is, one byte beyond the limit at most, and memory in small
// steps: neither an endless device nor a large limit makes them hold the limit at once.
TEST(FileUtils, ReadAtMostStopsOneByteBeyondTheLimit)
{
  QBuffer ten;
  ten.setData("0123456789");
  ASSERT_TRUE(ten.open(QIODevice::ReadOnly));
  EXPECT_EQ(ReadAtMost(ten, 100), "0123456789");
  ten.seek(0);
  // Six bytes for a limit of 5: the extra one lets a caller tell content over the limit from
  // content that fits exactly.
  EXPECT_EQ(ReadAtMost(ten, 5), "012345");

  TEndless endless;
  // Unbuffered lets the sizes asked for reach readData directly; otherwise QIODevice's own buffer
  // would stand between them and Largest would measure that instead.
  ASSERT_TRUE(endless.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  EXPECT_EQ(ReadAtMost(endless, 1000000).size(), 1000001);
  EXPECT_LE(endless.Largest, 64 * 1024);
}

TEST(FileUtils, FindDeleteAndEmpty)
{
  ZelkTest::TempDir dir;
  const QString d = dir.Path() + "/";
  for (const char* name : {"a.log", "b.LOG", "c.txt", ".hidden.log"})
    ZelkTest::WriteFile(d + name, "");
  QDir().mkpath(d + "sub.log");
  // The pattern ignores case and finds hidden files, but the folder sub.log is left out although
  // its name matches. The next call shows that a folder given without a trailing slash still
  // yields full paths.
  EXPECT_EQ(FindFiles(d, "*.log"), QStringList({d + ".hidden.log", d + "a.log", d + "b.LOG"}));
  EXPECT_EQ(FindFiles(dir.Path(), "?.txt"), QStringList({d + "c.txt"}));
  DeleteFiles(d, "*.log");
  EXPECT_EQ(Names(d), QStringList({"c.txt"}));
  EmptyFolder(d);
  EXPECT_TRUE(QDir(d).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(FileUtils, EmptyingNeverReachesThroughALink)
{
  ZelkTest::TempDir dir;
  const QString d = dir.Path() + "/";
  ZelkTest::WriteFile(d + "precious/keep.txt", "x");
  ZelkTest::WriteFile(d + "temp/old.tmp", "x");
  ASSERT_TRUE(QFile::link(d + "precious", d + "temp/inner-link"));
  ASSERT_TRUE(QFile::link(d + "precious", d + "link"));
  // With a trailing slash the system follows the link to the folder behind it, so the two
  // spellings can behave differently and both are tried.
  for (const QString& folder : {d + "link", d + "link/"})
    EmptyFolder(folder);
  EXPECT_TRUE(QFileInfo::exists(d + "precious/keep.txt"));
  EmptyFolder(d + "temp/");
  // QDir::System is needed because Qt lists broken links only with it. The inner link itself must
  // be gone, and its target untouched.
  EXPECT_TRUE(QDir(d + "temp").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QFileInfo::exists(d + "precious/keep.txt"));
}

TEST(FileUtils, DeleteOldLogsKeepsTheNewest)
{
  ZelkTest::SettingsSandbox sandbox;
  const QStringList logs = {"X_2026_01_01_10_00_00.zip", "X_2026_01_01_10_00_00-1.zip", "X_2026_01_01_10_00_00-2.zip",
                            "X_2026_01_01_10_00_00-10.zip", "X_2025_12_31_23_59_59.log", "Y_2020_01_01_00_00_00.log"};
  for (const QString& name : logs)
    ZelkTest::WriteFile(Params::LogsFolder + name, "");
  // Age comes from the name: first the time, then the counter taken as a number, so -10 is newer
  // than -2 although it sorts before it as text. The Y log is the oldest but does not match the
  // pattern and stays.
  DeleteOldLogs("X_*.*", 2);
  EXPECT_EQ(Names(Params::LogsFolder),
            QStringList({"X_2026_01_01_10_00_00-10.zip", "X_2026_01_01_10_00_00-2.zip", "Y_2020_01_01_00_00_00.log"}));

  // 0 keeps 2 in a release and 4 in a beta build; the folder is made when missing.
  Params::LogsFolder = sandbox.Path("new-logs/");
  for (int i = 0; i < 6; ++i)
    ZelkTest::WriteFile(Params::LogsFolder + QString("Z_2026_01_01_10_00_0%1.log").arg(i), "");
  // Beta comes first because files only get fewer: 6 go down to 4, then to 2. The other way round,
  // there would be too few left to see the beta limit.
  Params::IsBeta = true;
  DeleteOldLogs("Z_*.*");
  EXPECT_EQ(Names(Params::LogsFolder).size(), 4);
  Params::IsBeta = false;
  DeleteOldLogs("Z_*.*");
  EXPECT_EQ(Names(Params::LogsFolder), QStringList({"Z_2026_01_01_10_00_04.log", "Z_2026_01_01_10_00_05.log"}));
  Params::LogsFolder = sandbox.Path("fresh/");
  DeleteOldLogs("Z_*.*");
  EXPECT_TRUE(QFileInfo(sandbox.Path("fresh")).isDir());
}

TEST(FileUtils, TempFilesAreMadeExclusivelyInThePrivateFolder)
{
  ZelkTest::SettingsSandbox sandbox;
  QSet<QString> names;
  for (int i = 0; i < 50; ++i)
  {
    const QString name = GetTempFileName(".zelk");
    EXPECT_TRUE(name.startsWith(Params::TempFolder + "tmp"));
    EXPECT_TRUE(name.endsWith(".zelk"));
    EXPECT_TRUE(QFileInfo(name).isFile());  // reserved: nobody else can take or plant it
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0);
    // The mask removes the file type bits; 0600 means that only the owner may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50);
  // With no folder to create the file in, the call raises instead of returning a name that was not
  // reserved.
  Params::TempFolder = sandbox.Path("no/such/folder/");
  EXPECT_THROW(GetTempFileName(".tmp"), Exception);
}

TEST(FileUtils, ZipFileNeverOverwritesAndKeepsTheLogPrivate)
{
  ZelkTest::TempDir dir;
  ZelkTest::WriteFile(dir.File("a.log"), "first");
  EXPECT_TRUE(ZipFile(dir.File("a.log")));
  EXPECT_FALSE(QFileInfo::exists(dir.File("a.log")));
  struct stat info{};
  ASSERT_EQ(::stat(QFile::encodeName(dir.File("a.zip")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // as private as the log it holds
  // Lets the external unzip program check the archive, so it must be installed; if it cannot be
  // started, execute returns a negative number and the check fails.
  EXPECT_EQ(QProcess::execute("unzip", {"-tq", dir.File("a.zip")}), 0);
  ZelkTest::WriteFile(dir.File("a.log"), "second");
  EXPECT_FALSE(ZipFile(dir.File("a.log")));  // a.zip exists: the file stays
  EXPECT_EQ(ZelkTest::ReadFile(dir.File("a.log")), "second");
  EXPECT_FALSE(ZipFile(dir.File("missing.log")));
  EXPECT_FALSE(ZipFile(""));
}

TEST(FileUtils, AtomicWriteReplacesWholly)
{
  ZelkTest::TempDir dir;
  WriteFileAtomically(dir.File("f"), "one");
  WriteFileAtomically(dir.File("f"), "two");
  EXPECT_EQ(ZelkTest::ReadFile(dir.File("f")), "two");
  // Hidden files are listed too, so a temporary file left beside the target would be noticed.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f"});
  EXPECT_THROW(WriteFileAtomically(dir.File("none/f"), "x"), Exception);
}

TEST(FileUtils, FoldersAndFreeSpace)
{
  ZelkTest::SettingsSandbox sandbox;
  // The texts must be loaded before the prompt's messages are compared with GetLangStr below.
  ASSERT_TRUE(InitLang(Params::ProgramFolder, 0x0409));
  // The vault's own folder, absolute also for a bare or relative name.
  const QString cwd = IncludeTrailingPathDelimiter(QDir::currentPath());
  const struct
  {
    const char* Vault;
    QString Expected;
  } folderCases[] = {
    {"/home/u/vaults/my.zelk", "/home/u/vaults/"},
    {"my.zelk", cwd},
    {"sub/my.zelk", cwd + "sub/"},
    {"server:/srv/vaults/my.zelk", "server:/srv/vaults/"},
  };
  for (const auto& c : folderCases)
    EXPECT_EQ(DatabaseFolder(c.Vault), c.Expected) << c.Vault;
  EXPECT_FALSE(GetFolderPath(CSIDL_APPDATA).isEmpty());
  EXPECT_EQ(GetFolderPath(12345), "");

  // Enough space: no question. Too little: asked with text 2618; OK measures again,
  // Cancel gives up; with no prompt installed nobody can say OK.
  const QString target = sandbox.Path("data/not-yet-there.zelk");
  EXPECT_TRUE(CheckFreeSpace(target, 1));
  // One tebibyte above what is free now, so space released by other programs during the test does
  // not make the request fit.
  const int64_t tooMuch = QStorageInfo(sandbox.Path("data")).bytesAvailable() + (int64_t(1) << 40);
  {
    ZelkTest::TTestPrompt prompt;
    // OK leads to a second measurement, which fails again and asks again; Cancel then ends it.
    // That makes exactly two messages and a false result.
    prompt.MessageAnswers = {IDOK, IDCANCEL};
    EXPECT_FALSE(CheckFreeSpace(target, tooMuch));
    ASSERT_EQ(prompt.Messages.size(), 2);
    EXPECT_EQ(prompt.Messages[0], GetLangStr(2618).replace("%s", target));
    // If text 2618 had no %s, the comparison above would still pass, as replace would change
    // nothing. This line proves that the path is really shown.
    EXPECT_TRUE(prompt.Messages[0].contains(target));
    EXPECT_EQ(prompt.MessageCaptions[0], GetLangStr(81));
    EXPECT_EQ(prompt.MessageFlags[0], MB_OKCANCEL | MB_ICONERROR);
  }
  EXPECT_FALSE(CheckFreeSpace(target, tooMuch));
}
