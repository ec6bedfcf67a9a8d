#pragma once

#include <QByteArray>
#include <functional>

#include <firebird/Interface.h>

class TFbDatabase;
class TFbTransaction;

class QIODevice;

// Blob transfer, of whole contents or in pieces. The value hooks are applied by the callers
// (parameters and columns); a piece transfer takes the coder of one value, which it runs on
// each piece in order.
class TFbBlob
{
public:
  // Largest content read at once; a blob claiming more is refused.
  static constexpr qint64 MaxSize = 0x7FFFFFF0;
  // The pieces of a piece transfer: all but the last have this size, a whole number of blocks
  // of any cipher, so that coding them one after the other codes the whole value.
  static constexpr int PieceSize = 32768;
  // Codes one piece in place.
  using TPieceCoder = std::function<void(unsigned char* piece, int size)>;
  // Receives one piece.
  using TPieceSink = std::function<void(const char* piece, qsizetype size)>;

  static ISC_QUAD Write(TFbDatabase& database, TFbTransaction& transaction, const QByteArray& content);
  static QByteArray Read(TFbDatabase& database, TFbTransaction& transaction, ISC_QUAD id);
  // Writes the source from its start to its end in pieces (never more than MaxSize), each coded
  // first when a coder is given; only a piece at a time is in memory.
  static ISC_QUAD Write(TFbDatabase& database, TFbTransaction& transaction, QIODevice& source,
                        const TPieceCoder& coder);
  // Reads a blob in pieces, each decoded when a coder is given, into sink; throws when the blob
  // holds more or less than it claims.
  static void Read(TFbDatabase& database, TFbTransaction& transaction, ISC_QUAD id, const TPieceSink& sink,
                   const TPieceCoder& coder);
};
