#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// The database layer's errors share the program's root exception type, so every window edge
// that shows an Exception also shows a database failure with the client's own message.
#include "platform/core/Exception.h"

namespace Firebird
{
class IStatus;
}

// A failure reported by the Firebird client or detected by the layer above it. The message is
// the client's text, its lines joined by line breaks (an I/O error begins with "I/O error").
class EFbError : public Exception
{
public:
  explicit EFbError(QString message, intptr_t code = 0) : Exception(std::move(message))
  {
    if (code)
      FCodes.push_back(code);
  }
  // The first error code of the client's status (isc_… numbers), 0 for the layer's own errors.
  intptr_t Code() const noexcept { return FCodes.empty() ? 0 : FCodes.front(); }
  // True when the status holds this code anywhere: the first code is often only "I/O error",
  // the ones after it say which.
  bool HasCode(intptr_t code) const noexcept { return std::find(FCodes.begin(), FCodes.end(), code) != FCodes.end(); }

  // The system's error number the client reported with the error (errno of a failed read or
  // write), 0 for none.
  int SystemError() const noexcept { return FSystemError; }

  static EFbError FromStatus(Firebird::IStatus* status);
  // Words of the program's own put before the client's message of an error it recognises (a
  // full disk, a row another connection holds); empty for any other. Installed by the layer
  // above, which has the texts.
  static inline std::function<QString(const EFbError&)> Explain;
  // The same error codes under another message.
  EFbError Reworded(QString message) const
  {
    EFbError error(std::move(message));
    error.FCodes = FCodes;
    error.FSystemError = FSystemError;
    return error;
  }

private:
  std::vector<intptr_t> FCodes;
  int FSystemError = 0;
};
