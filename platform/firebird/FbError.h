#pragma once

#include <QString>
#include <cstdint>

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
  explicit EFbError(QString message, intptr_t code = 0) : Exception(std::move(message)), FCode(code) {}
  // The first error code of the client's status (isc_… numbers), 0 for the layer's own errors.
  intptr_t Code() const noexcept { return FCode; }

  static EFbError FromStatus(Firebird::IStatus* status);

private:
  intptr_t FCode = 0;
};
