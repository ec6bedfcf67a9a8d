#pragma once

namespace ZelkTest
{
// A port on 127.0.0.1 nobody listens on now: the system's choice for a socket bound to port 0.
// Another program may take it before the caller does; servers started on it try again then.
int FreePort();
// Whether something accepts connections on 127.0.0.1 at Port.
bool Listens(int Port);
}
