#pragma once

#include <QString>
#include <cstdint>

// The kind of peer a sync profile or a set of sync records talks to. Stored as its ordinal,
// so the order is fixed.
enum TSyncType : uint8_t
{
  stUnknown,
  stOutlook,
  stPPC,
  stPalm,
  stImpiCal,  // file import
  stZELKSync,  // another vault file
  stGoogle,
  stIMAP,
  stSyncML,
  stCalDav,
  stYahoo,
  stFunambol,
  stMobical,
  stAOL,
  stGoo,
  stToodledo,
  stMemotoo,
  stEgroupware,
  stHighRise,
  stBackPack,
  stiPhone,
  stAndroid,
  stiCloud,
  stCardDav,
  stOwnCloud,  // the user's own WebDAV server
  stZELKCloud,
  stiCalFeed,
  stOutlookCom,
  stMSToDo,
  stZELKServer,
  stExchange,
};

inline constexpr int SyncTypeCount = stExchange + 1;

// Which way a synchroniser carries changes; every synchroniser also obeys the profile's
// delete-items flag.
enum TSyncDirection : uint8_t
{
  sd2Way,
  sdFromZELK,  // local data to the peer
  sdToZELK,  // peer to local data
};

// The display name of a kind of peer; empty for kinds that have none.
QString GetSyncName(TSyncType SyncType);
