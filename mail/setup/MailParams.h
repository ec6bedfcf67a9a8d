#pragma once

#include <QString>
#include <vector>

#include "mail/setup/MailServers.h"
#include "mail/setup/ProviderDetection.h"

class TAccountPresets;

// One item of the wizard's protocol box. Bit 0 of the tag: IMAP (set) or POP3; a tag of 2 or
// more signs in with OAuth; 5 is the Microsoft Graph mail service.
struct TProtocolItem
{
  QString Text;
  int Tag = 0;
  bool operator==(const TProtocolItem&) const = default;
};

struct TProtocolItems
{
  std::vector<TProtocolItem> Items;
  int Default = 0;
};

// The protocol items a provider kind offers; OAuthNote is put in brackets after an OAuth item.
TProtocolItems ProtocolItemsFor(TCheckResultType Kind, const QString& OAuthNote);

// The kind a provider's own mail domain gives without asking any server: Yahoo's, Google's or
// one of Microsoft's consumer domains; crtNone for any other address.
TCheckResultType KindOfMailDomain(const QString& Address);

// The server fields of the wizard's pages, filled for an address.
struct TMailParams
{
  QString InServer;
  int InPort = 0;
  int InSSL = 2;
  QString InLogin;
  QString OutServer;
  int OutPort = 0;
  int OutSSL = 2;
  QString OutLogin;
  // The outgoing host came from detection: it does not follow later edits of the incoming one.
  bool OutServDetected = true;
};

// Fills the server fields from the presets section of the kind (or of the address's domain)
// or, without one, from what detection found, for the chosen protocol and incoming security.
// A detected server of another security than the chosen one is taken with its own security
// rather than left for a guessed host.
TMailParams FillMailParams(const TAccountPresets& Presets, TCheckResultType Kind, const QString& Address, bool IMAP,
                           int InSSL, const TMailServers& Found);
