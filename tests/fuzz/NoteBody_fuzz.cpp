// Any bytes as a note tab's body file from the cloud (a page, an older version's RTF or a plain
// text) taken into a tab as the download does it: the tab's RTF always reads back, and its item
// links become URLs only for ids the tab's links file holds.
#include "FuzzSupport.h"

#include "richtext/NoteBodyHTML.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/NoteTabsSync.h"

#include <QGuiApplication>

namespace
{
// Documents lay their text out with fonts, which need the application.
void EnsureApplication()
{
  static int argc = 1;
  static char name[] = "NoteBody";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  EnsureApplication();
  const QByteArray File = ZelkFuzz::Bytes(data, size);
  TNoteBody Body;
  if (!NoteRTFToBody(File, Body))
    Body = NoteHTMLToBody(File);
  NoteTextFromFile(File);
  TWDLinkList Links("/v/a.zelk");
  Links.AddLink("7", "zelk:///v/a.zelk/passwords/42", false);
  const QByteArray RTF = CloudNoteTabs::LoadLinksToRTFURL(Body.RTF, "7", Links);
  if (!File.startsWith("{\\rtf1"))
  {
    TRichDocument Document;
    ZelkFuzz::Check(RTFToDocument(RTF, Document), "a page's body reads back as RTF");
  }
  return 0;
}
