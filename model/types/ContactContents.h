#pragma once

class TContact;

// What a contact holds, as the quick filters of the contacts ask: a value in any phone field,
// an e-mail address (bare or after a display name) in any internet field, a value in any part
// of any address block. Only the fields in use count; blanks alone are no value.
bool HasPhone(TContact& Contact);
bool HasEMail(TContact& Contact);
bool HasAddress(TContact& Contact);
