#pragma once

#include "model/items/ItemTypeSet.h"

#include <QString>

class TThreadParam;

// The profile values both phone engines keep.
namespace PhoneProfile
{
constexpr const char* DeviceIDKey = "DeviceID";
constexpr const char* PortKey = "Port";
constexpr const char* MasterPassKey = "MasterPass";
// Password sync with a phone is opt-in: "1" once the user confirmed the warning.
constexpr const char* ConfirmationKey = "PhonePasswordsConfirmed";

// The phone's master password, kept machine-bound in the profile; a clear value of an older
// profile is read once and stored protected.
QString LoadMasterPass(TThreadParam& Param);
void StoreMasterPass(TThreadParam& Param, const QString& Value);

// The kinds a run exchanges: those the profile ticks among the engine's, passwords always and any
// other kind only while its module is switched on (a passwords-only setup leaves the phone's
// contacts, calendars, to-dos and notes alone).
TItemTypes SyncedKinds(const TThreadParam& Param, TItemTypes EngineKinds);
}
