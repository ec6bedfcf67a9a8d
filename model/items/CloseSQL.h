#pragma once

#include "foundation/db/DB.h"

// Closes a pooled read statement when the reading scope ends, also when it ends by an
// exception, so the pool's next user never finds the statement open.
class TCloseSQL
{
public:
  explicit TCloseSQL(TSQL& SQL) : FSQL(SQL) {}
  ~TCloseSQL() { FSQL.Close(); }
  TCloseSQL(const TCloseSQL&) = delete;
  TCloseSQL& operator=(const TCloseSQL&) = delete;

private:
  TSQL& FSQL;
};
