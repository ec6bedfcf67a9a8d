// The CardDAV client's reader of multistatus answers (multiget and listing responses) on any
// text a server may send: it adds or fills only contacts the answer names, each once.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "services/carddav/CDAddressbook.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  for (const bool none : {true, false})
  {
    TCDAddressbook client;
    client.SetBaseURL(QStringLiteral("https://dav.example/book/"));
    QString hrefs = none ? QStringLiteral("none") : QString();
    try
    {
      client.ParseMultigetResponse(!none, text, hrefs, TDateTime());
    }
    catch (const EXMLException&)
    {
      continue;
    }
    QSet<QString> seen;
    for (int i = 0; i < client.ContactCount(); ++i)
    {
      TCDContact* contact = client.GetContact(i);
      ZelkFuzz::Check(!seen.contains(contact->FHRef), "each href gives one contact");
      seen.insert(contact->FHRef);
      ZelkFuzz::Check(contact->FLoaded, "every contact the answer names is marked loaded");
      contact->GetvCard();
    }
    ZelkFuzz::Check(client.ContactCount() <= text.count(u'<'), "no contact without an element");
  }
  return 0;
}
