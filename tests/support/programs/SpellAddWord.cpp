// A process of its own that adds a word to the user dictionary of a folder, for the test that
// kills it right after:
//   zelk_spell_add_word <dictionary folder> <word>
// It writes "added" on standard output once the word is in, then waits to be killed.
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "foundation/text/Spell.h"

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  if (argc != 3)
    return 2;
  Spell().SetDictionaryFolder(QString::fromLocal8Bit(argv[1]));
  Spell().AddToCustomDict(QString::fromLocal8Bit(argv[2]));
  std::printf("added\n");
  std::fflush(stdout);
  for (;;)
    QThread::sleep(1);
}
