#pragma once

#include <QList>
#include <QString>
#include <utility>
#include <cstdint>
#include <initializer_list>

// A set of enumeration values (at most 32), as the TYPE words of a property give them.
template <typename E>
class TVCardSet
{
public:
  constexpr TVCardSet() = default;
  constexpr TVCardSet(std::initializer_list<E> values)
  {
    for (const E value : values)
      Include(value);
  }
  constexpr void Include(E value) { FBits |= 1u << static_cast<unsigned>(value); }
  constexpr bool Contains(E value) const { return (FBits & (1u << static_cast<unsigned>(value))) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  friend constexpr bool operator==(TVCardSet a, TVCardSet b) = default;

private:
  uint32_t FBits = 0;
};

enum TVCardAddressAttribute
{
  tatHome,
  tatDomestic,
  tatInternational,
  tatPostal,
  tatParcel,
  tatWork,
  tatPreferred,
  tatOther
};
enum TVCardPhoneAttribute
{
  tpaHome,
  tpaVoiceMessaging,
  tpaWork,
  tpaPreferred,
  tpaVoice,
  tpaFax,
  tpaCellular,
  tpaVideo,
  tpaBBS,
  tpaModem,
  tpaCar,
  tpaISDN,
  tpaPCS,
  tpaText,
  tpaPager,
  tpaiPhone
};
enum TVCardEMailType
{
  ematAOL,
  ematAppleLink,
  ematATT,
  ematCIS,
  emateWorld,
  ematInternet,
  ematIBMMail,
  ematMCIMail,
  ematPowerShare,
  ematProdigy,
  ematTelex,
  ematX400,
  ematHome,
  ematWork,
  ematOther
};
enum TVCardURLType
{
  utWork,
  utHome,
  utInternet,
  utOther
};
enum TVCardIMType
{
  imtNone,
  imtPersonal,
  imtBusiness,
  imtHome,
  imtWork,
  imtMobile
};
enum TVCardOCIMServiseType
{
  imstNone,
  imstJabber,
  imstSIP,
  imstAIM,
  imstMSN,
  imstTwitter,
  imstGoogleTalk,
  imstFacebook,
  imstXMPP,
  imstICQ,
  imstYahoo,
  imstSkype,
  imstQQ,
  imstGaduGadu,
  imstOwnCloud
};
using TVCardAddressAttributes = TVCardSet<TVCardAddressAttribute>;
using TVCardPhoneAttributes = TVCardSet<TVCardPhoneAttribute>;
using TVCardEMailTypes = TVCardSet<TVCardEMailType>;

// The TYPE words of each enumeration, in its order (upper case).
extern const char* const VCardAddressWords[8];
extern const char* const VCardPhoneWords[16];
extern const char* const VCardEMailWords[15];
extern const char* const VCardURLWords[4];
extern const char* const VCardIMWords[6];  // the first (imtNone) is empty
// The X-SERVICE-TYPE words and the URI scheme written before the value, by service.
extern const char* const VCardIMServiceWords[15];
extern const char* const VCardIMServiceSchemes[15];

// The items of a contact's lists. Each keeps the group prefix of the line it came from
// ("item1"; empty for a new item), so that labels of the group stay paired with it.
struct TVCardAddress
{
  QString FFieldPrefix;
  TVCardAddressAttributes FAddressAttributes;
  QString FPOBox, FExtendedAddress, FStreetAddress, FCity, FRegion, FPostalCode, FCountry;
};

struct TVCardAddressLabel
{
  QString FFieldPrefix;
  TVCardAddressAttributes FAddressAttributes;
  QString FMailingLabel;
};

// What a TEL or EMAIL line brought beyond the model's types, so that it is written back as it
// came: whether it had a TYPE at all (one without keeps none while its types stay the default),
// and its other parameters (PREF=1, VALUE=uri …).
struct TVCardLineExtras
{
  bool FTypeGiven = true;
  QList<std::pair<QString, QString>> FParameters;
};

struct TVCardPhoneNumber
{
  QString FFieldPrefix;
  TVCardPhoneAttributes FPhoneAttributes;
  QString FNumber;
  TVCardLineExtras FExtras;
};

struct TVCardEMailAddress
{
  QString FFieldPrefix;
  TVCardEMailTypes FEMailTypes{ematInternet};
  bool FPreferred = false;
  QString FAddress;
  TVCardLineExtras FExtras;
};

struct TVCardURL
{
  QString FFieldPrefix;
  TVCardURLType FURLType = utOther;
  bool FPreferred = false;
  QString FURL;
};

struct TVCardIM
{
  QString FFieldPrefix;
  TVCardIMType FIMType = imtNone;
  bool FPreferred = false;
  QString FValue;
  QString FProtocol;
  TVCardOCIMServiseType FOCIMServiceType = imstNone;
};
