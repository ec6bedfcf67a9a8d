#include "platform/firebird/FbError.h"

#include "platform/firebird/FbClient.h"

#include <algorithm>
#include <ibase.h>

EFbError EFbError::FromStatus(Firebird::IStatus* status)
{
  char buffer[4096];
  const unsigned length = Fb::Util()->formatStatus(buffer, sizeof(buffer), status);
  QString message = QString::fromUtf8(buffer, static_cast<int>(std::min<unsigned>(length, sizeof(buffer))));
  message = message.trimmed();

  EFbError error(message.isEmpty() ? QStringLiteral("Unknown database error") : message);
  // The status vector is pairs of (argument kind, value); error codes follow isc_arg_gds.
  const intptr_t* vector = status->getErrors();
  for (int i = 0; vector && vector[i] != isc_arg_end && i < 40;)
  {
    const intptr_t kind = vector[i];
    if (kind == isc_arg_gds)
      error.FCodes.push_back(vector[i + 1]);
    else if (kind == isc_arg_unix && !error.FSystemError)
      error.FSystemError = static_cast<int>(vector[i + 1]);
    i += kind == isc_arg_cstring ? 3 : 2;
  }
  if (Explain)
    if (const QString Words = Explain(error); !Words.isEmpty())
      return error.Reworded(Words + "\n\n" + error.Message());
  return error;
}
