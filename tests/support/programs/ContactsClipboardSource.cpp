// Another program on the display putting contacts on the clipboard, as a second copy of the
// vault program with a vault of its own does:
//   zelk_contacts_clipboard_source <vault> <first name>:<phone>...
// Stores the contacts in the closed vault (a new one) with the embedded engine, the first with an
// 8 x 8 dark green photo, puts every contact of the vault on the clipboard in the contacts' own
// form beside their names as plain text, writes "copied" and keeps the clipboard until it is
// ended.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <cstdio>

#include "foundation/core/Picture.h"
#include "foundation/db/DB.h"
#include "model/types/ContactClipData.h"
#include "model/types/ContactList.h"

int main(int argc, char* argv[])
{
  QGuiApplication application(argc, argv);
  if (argc < 3)
  {
    std::fprintf(stderr, "usage: %s <vault> <first name>:<phone>...\n", argv[0]);
    return 2;
  }
  try
  {
    TDB DB;
    DB.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
    DB.Open(QString::fromLocal8Bit(argv[1]));
    {
      TContactList Contacts(DB);
      for (int I = 2; I < argc; ++I)
      {
        const QStringList Parts = QString::fromLocal8Bit(argv[I]).split(u':');
        TContact* Contact = Contacts.AddNew();
        Contact->SetFieldByID(1, Parts.value(0));
        Contact->SetFieldByID(3, Parts.value(1));
      }
      QImage Image(8, 8, QImage::Format_RGB32);
      Image.fill(Qt::darkGreen);
      TPicture Photo;
      Photo.SetImage(Image);
      Contacts.Items(0)->SetPicture(&Photo);
      Contacts.Store(false);
    }
    auto* Data = new QMimeData;
    {
      TContactList Groups(DB, 0, false, true);
      TContactList Contacts(DB);
      Contacts.LoadAll();
      QStringList Names;
      for (int I = 0; I < Contacts.Count(); ++I)
        Names << Contacts.Items(I)->GetShortText();
      Data->setData(CF_CONTACT, StoreContactClipData(Groups, Contacts));
      Data->setText(Names.join(u'\n'));
    }
    DB.Close();
    QGuiApplication::clipboard()->setMimeData(Data);
  }
  catch (const std::exception& E)
  {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  std::printf("copied\n");
  std::fflush(stdout);
  return application.exec();
}
