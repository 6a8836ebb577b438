#pragma once
// Ciphers and digests of the program's protected files:
//
//  - one CBC helper shared by the measurement files (AES-192) and the built-in preset files
//    (Blowfish with a 192-bit key). Its conventions: the initial chaining value is the block
//    cipher's encryption of an all-zero block under the key; whole blocks are chained as usual;
//    a final partial block of r bytes is XOR-ed with the first r bytes of the encryption of the
//    current chaining value (the last whole ciphertext block, or the initial value when there is
//    no whole block), in both directions. No padding: the ciphertext is as long as the plaintext.
//  - the measurement file's enciphered form (magic number, key from the password, password check);
//  - the stored form of the certificate key password (Twofish, CFB with 8-bit feedback, Base64).
//
// Keys are made with Tiger (the original algorithm with 0x01 padding, not Tiger2; the 24 digest
// bytes in their usual order: three 64-bit words, each least significant byte first) or SHA-256.
// All functions are pure and thread-safe; temporary key material is wiped before they return.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vx {

// ---- digests ---------------------------------------------------------------------------------

// Tiger digest (24 bytes) of data.
QByteArray TigerDigest(const QByteArray& data);
// SHA-256 digest (32 bytes) of data.
QByteArray Sha256Digest(const QByteArray& data);
// The UTF-16LE bytes of s: 2 bytes per code unit, no terminator.
QByteArray Utf16LeBytes(const QString& s);
// s without its leading and trailing characters at or below the space character (U+0000..U+0020).
QString TrimControlAndBlanks(const QString& s);

// ---- the block ciphers and the CBC helper ------------------------------------------------------

enum class TBlockCipherKind {
  Aes,       // Rijndael with 128-bit blocks; key 16, 24 or 32 bytes
  Blowfish,  // 64-bit blocks (two big-endian 32-bit halves); key 4 to 56 bytes
  Twofish,   // 128-bit blocks; key 16, 24 or 32 bytes
};

// Block size in bytes (16 or 8).
int CipherBlockSize(TBlockCipherKind kind);

// The encryption of one block of zero bytes under key: the default initial chaining value.
// Throws std::invalid_argument for a key length the cipher does not accept (so do the functions
// below).
QByteArray CipherZeroBlock(TBlockCipherKind kind, const QByteArray& key);

// CBC with the short-tail rule (see the top of this file). iv must be one block long; an empty iv
// means CipherZeroBlock(kind, key). The result has the length of the input. The chaining value
// runs through the whole buffer, so enciphering a buffer in one call or in pieces whose lengths
// are whole blocks, with the chain carried over, gives the same bytes.
QByteArray CbcTailEncrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& plain,
                          const QByteArray& iv = {});
QByteArray CbcTailDecrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& cipher,
                          const QByteArray& iv = {});

// CFB with 8-bit feedback (one byte per step): the shift register starts as iv (one block; empty
// means CipherZeroBlock(kind, key)); each byte is XOR-ed with the first byte of the encryption of
// the register, and the ciphertext byte is shifted into the register.
QByteArray Cfb8Encrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& plain,
                       const QByteArray& iv = {});
QByteArray Cfb8Decrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& cipher,
                       const QByteArray& iv = {});

// ---- measurement files -----------------------------------------------------------------------
//
// An enciphered measurement file is
//   bytes 0..3   the magic number 0x0985979F little-endian (9F 97 85 09), in clear,
//   bytes 4..    AES-192 (CbcTailEncrypt, initial value E_K(0)) of: the magic number again followed
//                by the n bytes of the plain file,
// so it is n + 8 bytes long. The key is the Tiger digest of the UTF-16LE bytes of
// TrimControlAndBlanks("Hd2Wq5vcu#" + password): trailing blanks of a password do not matter.
// A deciphering is accepted when its first four bytes are the magic number again; there is no
// other check value.

inline constexpr std::uint32_t kMeasurementCipherMagic = 0x0985979Fu;
inline constexpr char kMeasurementCipherMagicBytes[4] = {'\x9F', '\x97', '\x85', '\x09'};
// SaveToFile enciphers when the password has at least this many characters (as given, before
// any trimming); a shorter one writes a plain file.
inline constexpr int kMinMeasurementPasswordLength = 2;

inline bool PasswordEnciphersMeasurement(const QString& password) {
  return password.size() >= kMinMeasurementPasswordLength;
}

// True when fileBytes start with the magic number (the file is enciphered).
bool IsEncipheredMeasurement(const QByteArray& fileBytes);

// The 24-byte AES key that protects a measurement file with password.
QByteArray MeasurementCipherKey(const QString& password);

// The enciphered file (n + 8 bytes) for the plain file content plain (n bytes). The same input
// and password always give the same bytes. The password is used as given, whatever its length;
// apply PasswordEnciphersMeasurement first. std::nullopt when the cipher failed its one-time
// self-test against published vectors or raised an error: the caller must then not write an
// enciphered file (never a file holding the magic number alone).
std::optional<QByteArray> EncryptMeasurementBytes(const QByteArray& plain, const QString& password);

// Results of deciphering a measurement file. The numbers are those of the loader's password step.
enum class TMeasurementDecrypt : int {
  Deciphered = 0,     // plain holds the plain file (without the magic numbers)
  WrongPassword = 1,  // the password does not fit (also: a file too short to hold the check)
  Cancelled = 2,      // only from DecryptMeasurementWithPrompts: the user cancelled
  NotEnciphered = 3,  // fileBytes do not start with the magic number; nothing was tried
};

// Deciphers fileBytes (the complete file, magic number included) with password. On Deciphered,
// plain receives the plain file; otherwise plain is left unchanged.
TMeasurementDecrypt TryDecryptMeasurementBytes(const QByteArray& fileBytes, const QString& password, QByteArray& plain);

// What follows the k-th wrong password in a row (k counted from 1) while a file is opened.
struct TWrongPasswordStep {
  bool showMessage;  // show message 999 ("The password is not correct for %s.") with the
                     // buttons Cancel / Repeat; Cancel or closing it cancels the load
  int waitSeconds;   // after Repeat: wait this long before prompting again
};
// k = 1: message, no wait; k = 2..5: message, then k seconds; k >= 6: no message, no wait (the
// user ends the loop with Cancel in the prompt). k < 1 is treated as 1.
TWrongPasswordStep WrongPasswordStep(int k);

// The user interface of the password loop; the loader supplies the dialogs.
struct TMeasurementPasswordPrompts {
  // Shows the password prompt for the file; the typed password, or std::nullopt when cancelled.
  std::function<std::optional<QString>()> askPassword;
  // Shows message 999 after the k-th wrong password; true for Repeat, false for Cancel or closed.
  std::function<bool(int k)> confirmRepeat;
  // Waits the given number of seconds (> 0) before the next prompt.
  std::function<void(int seconds)> wait;
};

// The loader's password loop: prompts, deciphers, and after a wrong password follows
// WrongPasswordStep until a password fits (Deciphered, plain filled) or the user cancels
// (Cancelled). NotEnciphered when fileBytes do not start with the magic number (no prompt).
// Missing callbacks count as cancel (askPassword, confirmRepeat) or no wait (wait).
TMeasurementDecrypt DecryptMeasurementWithPrompts(const QByteArray& fileBytes,
                                                  const TMeasurementPasswordPrompts& prompts, QByteArray& plain);

// ---- built-in preset files ---------------------------------------------------------------------
//
// A built-in preset file (".vxl") is one Blowfish ciphertext (CbcTailEncrypt, initial value
// E_K(0), no header) of its INI text; the key is the Tiger digest of the UTF-16LE bytes of a
// five-character pass phrase (24 bytes, all used).

// The pass phrase under which the installed preset files are enciphered (five characters: a
// lower-case letter, an upper-case letter, a lower-case letter, a digit and a symbol).
QString PresetPassPhrase();

// The 24-byte Blowfish key of a pass phrase.
QByteArray PresetCipherKey(const QString& passPhrase);
// The plain bytes of a built-in preset file (same length). A wrong pass phrase gives garbage.
QByteArray DecryptPresetBytes(const QByteArray& fileBytes, const QString& passPhrase = PresetPassPhrase());
// The inverse, used to produce the installed files; the program itself never writes them.
QByteArray EncryptPresetBytes(const QByteArray& plain, const QString& passPhrase = PresetPassPhrase());

// ---- stored certificate key password ---------------------------------------------------------
//
// The password of the web server's certificate file is stored as Base64 text (standard alphabet,
// "=" padding) of the Twofish CFB-8 encryption of its UTF-16LE bytes; the key is the SHA-256 digest
// of the UTF-16LE bytes of a built-in 22-character pass phrase, the initial register E_K(0).
// A password of n characters becomes 4 * ceil(2n / 3) characters.

QString EncryptKeyPassword(const QString& password);
// The password from its stored form. A stored text of at most 2 characters, text that is no valid
// Base64, or bytes that are no whole UTF-16 units give an empty password.
QString DecryptKeyPassword(const QString& stored);

// Runs the published test vectors of Tiger, AES-192, Blowfish and Twofish once per process and
// reports whether all passed (the result is cached).
bool CipherSelfTestPassed();

}  // namespace vx
