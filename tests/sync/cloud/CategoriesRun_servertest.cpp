/*
 * Runs whole sync profiles of two vaults against one cloud server and checks three things:
 * categories reach the other vault, a repeated run sends nothing, and a damaged Categories.csv
 * fails the run without deleting a category. A runs before B, because A's run puts the file on the
 * server that B then reads. The tests look at the file, and damage it, directly in the server's
 * folder on disk, while what the runs sent is judged from the PUT lines of the access log.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <optional>

#include "CloudServer.h"
#include "ModelTestVault.h"
#include "OwnServerRun.h"
#include "ScopedTempFolder.h"
#include "TestSupport.h"
#include "model/types/Category.h"

using namespace ZelkTest;

// The categories travel in Categories.csv with a profile whose kinds name them (to-dos here),
// on an own server with its calendar service.
namespace
{
class CategoriesRunTest : public ::testing::Test
{
protected:
  int32_t ToDosProfile(TModelTestVault& In) { return OwnServerProfile(In, Server, ItemTypeBit(itToDo)); }
  static void AddCategories(TModelTestVault& In, const QStringList& Names)
  {
    TCategoryList List(In.DB());
    List.Load(AllCategoryTypes);
    for (const QString& Name : Names)
      List.AddNew()->SetName(Name);
    List.Store(false);
  }
  // The names of In's ordinary categories, sorted.
  static QStringList CategoryNames(TModelTestVault& In)
  {
    TCategoryList List(In.DB());
    List.Load(CategoryTypeBit(ctCategory));
    QStringList Names;
    for (int I = 0; I < List.Count(); ++I)
      Names << List.Items(I)->GetName();
    Names.sort();
    return Names;
  }
  // Searches the whole server folder, so the tests need not know where the profile puts the file.
  // The result is empty until a run has stored it.
  QString CategoriesFile()
  {
    QDirIterator It(Server.Files().Root(), {QStringLiteral("Categories.csv")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return It.hasNext() ? It.next() : QString();
  }
  // The paths of the server's PUTs since Mark.
  QStringList Puts(qsizetype Mark)
  {
    QStringList Paths;
    for (const auto& Line : Server.Files().AccessLog().mid(Mark))
      if (Line.Method == "PUT")
        Paths << Line.Path;
    return Paths;
  }

  TScopedTempFolder Temp;
  TCloudServer Server;
  TModelTestVault A, B;
};
}

TEST_F(CategoriesRunTest, AToDosProfileCarriesTheCategoriesToTheOtherVaultAndThenSendsNothing)
{
  AddCategories(A, {"Red tasks"});
  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B);
  EXPECT_EQ(RunProfile(InA, A), "");
  const QByteArray File = ReadFile(CategoriesFile());
  EXPECT_TRUE(File.startsWith("\xEF\xBB\xBF"
                              "ID;LastChanged;Name;Color;\r\n"))
    << File.toStdString();
  EXPECT_EQ(RunProfile(InB, B), "");
  EXPECT_TRUE(CategoryNames(B).contains("Red tasks"));

  // Taken after both first runs, so that Puts skips their uploads and sees the second round alone.
  const qsizetype Mark = Server.Files().AccessLog().size();
  EXPECT_EQ(RunProfile(InA, A), "");
  EXPECT_EQ(RunProfile(InB, B), "");
  EXPECT_EQ(Puts(Mark), QStringList()) << "nothing changed, nothing sent";
}

TEST_F(CategoriesRunTest, ADamagedCategoriesFileEndsTheRunAndDeletesNoCategory)
{
  AddCategories(A, {"Red", "Blue", "Green", "Grey", "Pink"});
  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B);
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  const QStringList All = CategoryNames(B);
  ASSERT_EQ(All, CategoryNames(A));
  ASSERT_TRUE(All.contains("Pink"));

  // The path is looked up once, while the file exists: the "missing" case removes it, and it is
  // put back under the same path.
  const QString File = CategoriesFile();
  const QByteArray Whole = ReadFile(File);
  // The start of the second data row. The inner search finds the end of the header, at 29 (3 bytes
  // of BOM and 26 of text), so the outer one starts at 31, finds the end of the first row and
  // steps over its line break.
  const qsizetype Second = Whole.indexOf("\r\n", Whole.indexOf("\r\n") + 2) + 2;
  QByteArray Short = Whole;
  Short.remove(Second, Whole.indexOf("\r\n", Second) + 2 - Second);
  QByteArray Flipped = Whole;
  // Flipping the lowest bit turns a digit '0' into '1', for example. Length and line count stay
  // the same, so the damage shows in the content alone.
  Flipped[Second + 1] = char(Flipped[Second + 1] ^ 0x01);
  const struct
  {
    const char* Name;
    std::optional<QByteArray> Damaged;  // none: the file is gone
  } Cases[] = {
    {"missing", std::nullopt},  {"emptied", QByteArray()},     {"header only", Whole.left(Whole.indexOf("\r\n") + 2)},
    {"short of a line", Short}, {"one byte flipped", Flipped},
  };
  // Each case ends by restoring the whole file and running B with success, so the next one starts
  // with vault and server in step again.
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    if (Case.Damaged)
      WriteFile(File, *Case.Damaged);
    else
      QFile::remove(File);
    QThread::msleep(1100);  // past the second in which apache2 tags a changed file weakly
    EXPECT_NE(RunProfile(InB, B), "") << "the run must fail";
    EXPECT_EQ(CategoryNames(B), All);
    WriteFile(File, Whole);
    // The restored file is a changed file too, so it has to pass the same second before B runs.
    QThread::msleep(1100);
    EXPECT_EQ(RunProfile(InB, B), "");
    EXPECT_EQ(CategoryNames(B), All);
  }
}
