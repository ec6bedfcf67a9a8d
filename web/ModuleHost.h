#pragma once

#include "foundation/ui/WebModule.h"

// The program's side as the module sees it: the host handed over when the program loaded the
// module (an empty host before that, as in the tests that make the module's views directly).
TWebHost& ModuleHost();
void SetModuleHost(TWebHost* Host);
