#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Machine-bound protection of the logins kept in the settings file.
//
// A value is encrypted with AES-256-GCM under a key derived (HKDF-SHA256) from a machine
// secret, and stored as upper-case hexadecimal of nonce, ciphertext and tag. A value that
// was written on another machine, or altered, fails the tag check and reads as empty
// instead of as garbage used as a login. Nothing here throws; every function may run on
// any thread.
//
// The machine secret is /etc/machine-id. Where that is missing or empty, a per-user key
// file of 32 random bytes is used (created with mode 0600 on first use). Portable mode
// names a key file beside the program instead, so that the logins travel with the folder.
struct TCryptKeySource
{
  QString MachineIdFile; // empty: use the key file only
  QString KeyFile;       // empty: no fallback
};

// {"/etc/machine-id", "<XDG config>/ZELK Vault/machine.key"}
TCryptKeySource DefaultCryptKeySource();
// Chooses the machine secret for every later call (the default until this is called).
void SetCryptKeySource(const TCryptKeySource& Source);

// A 32-bit number that stands for this machine (0 when no machine secret can be had); it
// reveals nothing of the key.
uint32_t GetCryptKey();

// Hexadecimal text of the encrypted bytes; empty for an empty value or when no machine
// secret can be had.
QByteArray CryptString(const QByteArray& Value);
QString CryptString(const QString& Value); // of the UTF-8 bytes

// The decrypted bytes; empty for empty text, text from another machine, altered text or
// no machine secret. Each pair of digits is one byte (0-9, A-F, a-f; any other character
// counts as 0, a last odd digit is ignored).
QByteArray DecryptString(const QByteArray& Hex);
QString DecryptString(const QString& Hex); // decoded as UTF-8

// A login and password stored together as login + "|" + password: the login is the text
// before the first "|", the password all after it. Without "|" the whole text is the
// login and Password is left as it was.
void DecryptLoginPass(const QByteArray& Hex, QByteArray& Login, QByteArray& Password);
void DecryptLoginPass(const QString& Hex, QString& Login, QString& Password);
