// A process of its own that changes a vault's master password, for tests that kill it while
// the values are being rewritten:
//   zelk_change_master_password <vault> <old password> <new password> <legacy|hardened>
// It writes "step <n>" on standard output each time a table is done, and ends with 0 when the
// change went through. The hardened key costs almost nothing here, as in the other tests.
#include <QCoreApplication>
#include <cstdio>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"

namespace
{
struct TStepReport : IStatusDisplay
{
  void NextStep() override
  {
    std::printf("step %d\n", ++Steps);
    std::fflush(stdout);
  }
  void Progress(int, int) override {}
  int Steps = 0;
};
}

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  if (argc != 5)
  {
    std::fprintf(stderr, "usage: %s <vault> <old password> <new password> <legacy|hardened>\n", argv[0]);
    return 2;
  }
  Params::Security.KeyMemory = 64;
  Params::Security.KeyIterations = 1;
  TStepReport Report;
  SetStatusDisplay(&Report);
  try
  {
    TDatabase Database;
    QString Name = QString::fromLocal8Bit(argv[1]);
    if (!Database.Open(Name, QString::fromLocal8Bit(argv[2])))
      return 1;
    Database.FBackupServiceEnabled = false;  // no compaction afterwards
    Database.ChangePassword(QString::fromLocal8Bit(argv[3]), Database.CryptoAlg(),
                            QByteArray(argv[4]) == "hardened" ? kfHardened : kfLegacy);
    Database.Close();
  }
  catch (const std::exception& E)
  {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  SetStatusDisplay(nullptr);
  return 0;
}
