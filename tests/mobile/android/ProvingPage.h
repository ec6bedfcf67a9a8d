#pragma once

#include <QString>

#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/PhoneCipher.h"
#include "phone/ScriptedAndroid.h"

namespace ZelkTest
{
namespace AndroidPhone
{
// The password page that proves the phone before any kind: the check text enciphered with its
// master password and no entry, the answer to the first request of a run that syncs no password.
// It lives beside the Android tests rather than with the scripted phone, which the desktop
// scenarios build without the phone engines.
inline QString ProvingPage(const QString& masterPassword)
{
  return PasswordsPage(0, PhoneCipher::Encrypt(masterPassword, TAndroidServerExt::CheckText()), {}, {}, 0);
}
}
}
