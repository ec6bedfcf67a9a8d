#pragma once

#include <cstdint>

// A stored message changed: its open window reads it again. Any thread may call it: the news
// travels queued to the main thread (TNotifier::MailMessageChanged), where alone the windows
// are looked up.
void MailMessageChanged(int64_t idMessage);
