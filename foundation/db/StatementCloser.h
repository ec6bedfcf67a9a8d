#pragma once

#include "foundation/db/DB.h"

// Closes a read statement when the reader leaves, also after an error, so that the pooled
// statement is free for the next reader.
class TStatementCloser
{
public:
  explicit TStatementCloser(TSQL& SQL) : FSQL(SQL) {}
  ~TStatementCloser() { FSQL.Close(); }
  TStatementCloser(const TStatementCloser&) = delete;
  TStatementCloser& operator=(const TStatementCloser&) = delete;

private:
  TSQL& FSQL;
};
