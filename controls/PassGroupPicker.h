#pragma once

#include "foundation/ui/TreeForm.h"

class TDB;

// The candidates of the password-group picker (TTreeForm): every live group of the connection
// in the order of the group tree (parents before children), shown by title, with the view that
// owns them. TTreeForm::SetSource then drops the edited group and everything below it.
TTreeFormSource MakePassGroupPickerSource(TDB& DB);
