#pragma once

#include <QByteArray>

#include <firebird/Interface.h>

class TFbDatabase;
class TFbTransaction;

// Whole-content blob transfer. The value hooks are applied by the callers (parameters and
// columns), so these move bytes only.
class TFbBlob
{
public:
  // Largest content read at once; a blob claiming more is refused.
  static constexpr qint64 MaxSize = 0x7FFFFFF0;

  static ISC_QUAD Write(TFbDatabase& database, TFbTransaction& transaction, const QByteArray& content);
  static QByteArray Read(TFbDatabase& database, TFbTransaction& transaction, ISC_QUAD id);
};
