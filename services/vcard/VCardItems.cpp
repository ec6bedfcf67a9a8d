/*
 * Holds the words and URI schemes of the enumerations in the header, matched by position alone. An
 * enumerator's value is the index into its table, so a new enumerator needs its entry at the same
 * place in the table.
 */
#include "services/vcard/VCardItems.h"

const char* const VCardAddressWords[8] = {"HOME", "DOM", "INTL", "POSTAL", "PARCEL", "WORK", "PREF", "OTHER"};
const char* const VCardPhoneWords[16] = {"HOME", "MSG",  "WORK", "PREF", "VOICE", "FAX",  "CELL",  "VIDEO",
                                         "BBS",  "MODEM", "CAR", "ISDN", "PCS",   "TEXT", "PAGER", "IPHONE"};
const char* const VCardEMailWords[15] = {"AOL",     "APPLELINK", "ATTMAIL", "CIS",  "EWORLD",
                                         "INTERNET", "IBMMAIL",  "MCIMAIL", "POWERSHARE", "PRODIGY",
                                         "TLX",     "X400",      "HOME",    "WORK", "OTHER"};
const char* const VCardURLWords[4] = {"WORK", "HOME", "INTERNET", "OTHER"};
const char* const VCardIMWords[6] = {"", "PERSONAL", "BUSINESS", "HOME", "WORK", "MOBILE"};
const char* const VCardIMServiceWords[15] = {"",      "jabber", "sip",       "aim",      "msn",
                                             "twitter", "googletalk", "facebook", "xmpp", "icq",
                                             "yahoo", "skype",  "qq",        "gadugadu", "owncloud-handle"};
// Runs parallel to VCardIMServiceWords. A scheme does not always name one service: jabber,
// googletalk, facebook and xmpp share "xmpp", and qq and gadugadu share "x-apple".
const char* const VCardIMServiceSchemes[15] = {"",     "xmpp", "sip",   "aim",     "msn",
                                               "twitter", "xmpp", "xmpp", "xmpp", "icq",
                                               "ymsgr", "skype", "x-apple", "x-apple", "x-owncloud-handle"};
