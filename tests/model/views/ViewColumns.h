#pragma once

#include "model/views/Field.h"
#include "model/views/View.h"

#include <cstdint>
#include <ostream>
#include <vector>

// A view's columns as the tests of the list views compare them: the field, whether it shows and
// its width, and with the place where it comes from (WithPlace) its stored position and parent.
namespace ZelkTest
{
struct TColumn
{
  int32_t idField;
  bool Visible;
  int32_t Width;
  int32_t Index = 0;
  int64_t idParent = 0;
  bool operator==(const TColumn&) const = default;
};

inline void PrintTo(const TColumn& C, std::ostream* os)
{
  *os << "{" << C.idField << (C.Visible ? " v " : " h ") << C.Width << " @" << C.Index << " p" << C.idParent << "}";
}

inline std::vector<TColumn> Columns(TView& View, bool WithPlace = false)
{
  std::vector<TColumn> Result;
  for (int I = 0; I < View.GetFields().Count(); ++I)
  {
    const TField* F = View.GetFields().Get(I);
    Result.push_back({F->FidField, F->FVisible, F->FWidth, WithPlace ? F->FIndex : 0, WithPlace ? F->FidParent : 0});
  }
  return Result;
}
}  // namespace ZelkTest
