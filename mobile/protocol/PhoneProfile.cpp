/*
 * Reads and writes a profile's master password in encrypted form and works out which item kinds a
 * run exchanges.
 */
#include "PhoneProfile.h"

#include "foundation/crypto/ProtectedValues.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemType.h"
#include "model/items/ThreadParam.h"

namespace
{
// A protected value starts with this; a value without it is a legacy clear one.
const QString ProtectedPrefix = QStringLiteral("$P$");
}

QString PhoneProfile::LoadMasterPass(TThreadParam& Param)
{
  const QString stored = Param.FParams.Value(QString::fromLatin1(MasterPassKey));
  if (stored.isEmpty())
    return QString();
  if (stored.startsWith(ProtectedPrefix))
    return DecryptString(stored.mid(ProtectedPrefix.size()));
  // A clear value is rewritten at once, so the next load takes the decrypting branch.
  StoreMasterPass(Param, stored);
  return stored;
}

void PhoneProfile::StoreMasterPass(TThreadParam& Param, const QString& Value)
{
  // An empty password is stored without the prefix, so loading returns early instead of decrypting
  // nothing.
  Param.FParams.SetValue(QString::fromLatin1(MasterPassKey),
                         Value.isEmpty() ? QString() : ProtectedPrefix + CryptString(Value));
  Param.Store(false);
}

TItemTypes PhoneProfile::SyncedKinds(const TThreadParam& Param, TItemTypes EngineKinds)
{
  // Passwords skip the module check that the loop applies to the other four kinds.
  TItemTypes Kinds = Param.GetItemTypes() & EngineKinds & ItemTypeBit(itPassEntry);
  for (const TItemType Type : {itContact, itTask, itToDo, itNote})
    if (Params::IsItemEnabled(Type))
      Kinds |= Param.GetItemTypes() & EngineKinds & ItemTypeBit(Type);
  return Kinds;
}
