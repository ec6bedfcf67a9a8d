#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

// The program itself: start-up up to the main window, then the settings are saved.
namespace
{
struct TRun
{
  int ExitCode = -1;
  QByteArray Errors;
};

class StartupTest : public ::testing::Test
{
protected:
  QString Path(const QString& relative) const { return FDir.File(relative); }

  TRun Start(const QString& program, const QStringList& arguments = {})
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
      environment.insert(name, Path(QString(name).toLower()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", Path("tmp"));
    QDir().mkpath(Path("xdg_runtime_dir"));
    QDir().mkpath(Path("tmp"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
  }

  // A copy of the program in a folder of its own, with or without its language files.
  QString CopyOfProgram(const QString& folder, bool withLanguages)
  {
    QDir().mkpath(Path(folder));
    const QString copy = Path(folder + "/zelkvault");
    EXPECT_TRUE(QFile::copy(ZelkTest::ProgramPath(), copy));
    if (withLanguages)
    {
      QDir().mkpath(Path(folder + "/Languages"));
      EXPECT_TRUE(QFile::copy(QString::fromUtf8(ZELK_RUNTIME_DIR) + "/Languages/English.lng",
                              Path(folder + "/Languages/English.lng")));
    }
    return copy;
  }

  ZelkTest::TempDir FDir;
};
}

TEST_F(StartupTest, InstalledStartWritesTheSettingsAndEnds)
{
  const QString ini = Path("xdg_config_home/ZELK Vault/ZELKVault.ini");
  ZelkTest::WriteFile(ini, "[Kept]\r\nKey=Value\r\n[Files]\r\nDeleteOnStartup=" + Path("old.tmp").toUtf8() + "\r\n");
  ZelkTest::WriteFile(Path("old.tmp"), "x");
  const TRun run = Start(ZelkTest::ProgramPath(), {"/autorun"});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  const QByteArray saved = ZelkTest::ReadFile(ini);
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[Kept]\r\nKey=Value\r\n"));
  EXPECT_TRUE(saved.contains("\r\nLanguageFile=English.lng\r\n"));
  EXPECT_FALSE(QFileInfo::exists(Path("old.tmp")));
  EXPECT_TRUE(QFileInfo(Path("xdg_data_home/ZELK Vault")).isDir());
}

TEST_F(StartupTest, PortableStartKeepsEverythingBesideTheProgram)
{
  const QString program = CopyOfProgram("portable", true);
  ZelkTest::WriteFile(Path("portable/ZELKVault.ini"), "[Options]\nTheme=1\n");
  ZelkTest::WriteFile(Path("portable/Temp/left.tmp"), "from the last run");
  const TRun run = Start(program);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  EXPECT_TRUE(ZelkTest::ReadFile(Path("portable/ZELKVault.ini")).contains("Theme=1"));
  EXPECT_TRUE(QFileInfo(Path("portable/Database")).isDir());
  EXPECT_TRUE(QDir(Path("portable/Temp")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_FALSE(QFileInfo::exists(Path("xdg_config_home/ZELK Vault/ZELKVault.ini")));
}

TEST_F(StartupTest, BadStartsEndWithAMessageAndWriteNothing)
{
  // No language file anywhere: nothing can be shown, so the program ends at once.
  const QString bare = CopyOfProgram("bare", false);
  TRun run = Start(bare);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Errors.contains("Language file not found or corrupted")) << run.Errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Path("xdg_config_home/ZELK Vault/ZELKVault.ini")));

  // A settings file that cannot be one is refused and left as it is.
  const QString ini = Path("xdg_config_home/ZELK Vault/ZELKVault.ini");
  QFile big(ini);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(40 * 1024 * 1024));
  big.close();
  run = Start(ZelkTest::ProgramPath());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Errors.contains("too large")) << run.Errors.toStdString();
  EXPECT_EQ(QFileInfo(ini).size(), 40 * 1024 * 1024);
}
