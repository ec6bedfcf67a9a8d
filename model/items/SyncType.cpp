/*
 * Turns a peer kind into the name shown to the user with one switch that keeps no state. Most
 * names are fixed literals that read the same in every language. The names of stZELKSync and
 * stZELKServer are fetched by number through GetLangStr at each call, whereas stZELKCloud has a
 * literal.
 */
#include "model/items/SyncType.h"

#include "foundation/settings/LangStr.h"

namespace
{
// The peers of our own kind are named in the user's language.
constexpr int ZELKSyncNameText = /*lang*/ 2421;
constexpr int ZELKServerNameText = /*lang*/ 4231;
}

QString GetSyncName(TSyncType SyncType)
{
  switch (SyncType)
  {
  case stOutlook: return QStringLiteral("Outlook");
  case stImpiCal: return QStringLiteral("iCal Import");
  case stZELKSync: return GetLangStr(ZELKSyncNameText);
  case stGoogle: return QStringLiteral("Google");
  case stIMAP: return QStringLiteral("IMAP");
  case stSyncML: return QStringLiteral("SyncML");
  case stCalDav: return QStringLiteral("CalDAV");
  case stFunambol: return QStringLiteral("Funambol");
  case stToodledo: return QStringLiteral("Toodledo");
  case stMemotoo: return QStringLiteral("Memotoo");
  case stEgroupware: return QStringLiteral("Stylite/Egroupware");
  case stiPhone: return QStringLiteral("iPhone, iPad");
  case stAndroid: return QStringLiteral("Android");
  case stiCloud: return QStringLiteral("iCloud");
  case stCardDav: return QStringLiteral("CardDAV");
  case stOwnCloud: return QStringLiteral("ownCloud, NextCloud");
  case stZELKCloud: return QStringLiteral("ZELK Cloud");
  case stiCalFeed: return QStringLiteral("iCal Feed");
  case stOutlookCom: return QStringLiteral("Office 365, Outlook.com");
  case stMSToDo: return QStringLiteral("Microsoft To Do");
  case stZELKServer: return GetLangStr(ZELKServerNameText);
  case stExchange: return QStringLiteral("Microsoft 365");
  // Kinds without a case, such as stUnknown, stPalm or stYahoo, end here, as does a stored ordinal
  // beyond stExchange, so callers must cope with an empty name.
  default: return QString();
  }
}
