/*
 * Turns passwords and pass phrases into keys and uses them to encipher and decipher measurement
 * files, preset files and a stored password. Text is first laid out as UTF-16LE bytes, then
 * digested to a key, and CbcTail or Cfb8 runs the data through a Crypto++ cipher that MakeCipher
 * has keyed. Both helpers take their starting block from InitialValue. A bad key or initial value
 * length surfaces as std::invalid_argument; EncryptMeasurementBytes turns exceptions into an empty
 * result, the other format functions let them pass. The calls share no changeable state apart from
 * the cached self-test result.
 */
#include "common/uVXCipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>
#include <cryptopp/tiger.h>
#include <cryptopp/twofish.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace vx {

namespace {

using Bytes = CryptoPP::SecByteBlock;

const CryptoPP::byte* In(const QByteArray& a) { return reinterpret_cast<const CryptoPP::byte*>(a.constData()); }
CryptoPP::byte* Out(QByteArray& a) { return reinterpret_cast<CryptoPP::byte*>(a.data()); }

// Overwrites a buffer that held key material before it is released.
void Wipe(QByteArray& a) {
  // Expects the array to own its buffer alone: if it were shared, data() would detach and only the
  // fresh copy would be overwritten.
  if (!a.isEmpty())
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(a.data()), static_cast<size_t>(a.size()));
  a.clear();
}

// A keyed block cipher in one direction. Crypto++ clears its key schedule on destruction.
std::unique_ptr<CryptoPP::BlockCipher> MakeCipher(TBlockCipherKind kind, bool encryption, const QByteArray& key) {
  std::unique_ptr<CryptoPP::BlockCipher> c;
  switch (kind) {
    case TBlockCipherKind::Aes:
      if (encryption)
        c = std::make_unique<CryptoPP::Rijndael::Encryption>();
      else
        c = std::make_unique<CryptoPP::Rijndael::Decryption>();
      break;
    case TBlockCipherKind::Blowfish:
      if (encryption)
        c = std::make_unique<CryptoPP::Blowfish::Encryption>();
      else
        c = std::make_unique<CryptoPP::Blowfish::Decryption>();
      break;
    case TBlockCipherKind::Twofish:
      if (encryption)
        c = std::make_unique<CryptoPP::Twofish::Encryption>();
      else
        c = std::make_unique<CryptoPP::Twofish::Decryption>();
      break;
  }
  if (!c) throw std::invalid_argument("unknown block cipher");
  // Checked before SetKey, so that an empty key and a wrong length fail with the same exception
  // for each cipher. A 4-byte key fits Blowfish but neither AES nor Twofish.
  if (key.isEmpty() || !c->IsValidKeyLength(static_cast<size_t>(key.size())))
    throw std::invalid_argument("invalid key length for the block cipher");
  c->SetKey(In(key), static_cast<size_t>(key.size()));
  return c;
}

// The initial chaining value: the given iv, or E_K(0) when iv is empty.
Bytes InitialValue(const CryptoPP::BlockCipher& enc, const QByteArray& iv) {
  const size_t bs = enc.BlockSize();
  Bytes cv(bs);
  // An empty iv does not mean a zero block: the zeros are enciphered once, in place. enc must
  // therefore be keyed for encryption even when the caller deciphers.
  if (iv.isEmpty()) {
    std::memset(cv.data(), 0, bs);
    enc.ProcessBlock(cv.data());
  } else {
    if (static_cast<size_t>(iv.size()) != bs) throw std::invalid_argument("initial value must be one block long");
    std::memcpy(cv.data(), iv.constData(), bs);
  }
  return cv;
}

// The short tail: r < block size bytes XOR-ed with E_K(chaining value); the same in both directions.
void XorTail(const CryptoPP::BlockCipher& enc, const CryptoPP::byte* chain, const CryptoPP::byte* in,
             CryptoPP::byte* out, size_t r) {
  Bytes ks(enc.BlockSize());
  enc.ProcessBlock(chain, ks.data());
  for (size_t i = 0; i < r; ++i) out[i] = static_cast<CryptoPP::byte>(in[i] ^ ks[i]);
}

QByteArray CbcTail(TBlockCipherKind kind, const QByteArray& key, const QByteArray& in, const QByteArray& iv,
                   bool encrypt) {
  // The forward cipher is needed in both directions, for the initial value and for the tail.
  const auto enc = MakeCipher(kind, true, key);
  const size_t bs = enc->BlockSize();
  const Bytes cv = InitialValue(*enc, iv);
  const size_t n = static_cast<size_t>(in.size());
  // With 16-byte blocks, 21 bytes give 16 chained bytes and a tail of 5; 10 bytes give no whole
  // block, and chain stays at the initial value.
  const size_t whole = n - n % bs;
  QByteArray out(in.size(), Qt::Uninitialized);
  const CryptoPP::byte* chain = cv.data();
  if (whole > 0) {
    if (encrypt) {
      CryptoPP::CBC_Mode_ExternalCipher::Encryption mode(*enc, cv.data());
      mode.ProcessData(Out(out), In(in), whole);
      chain = In(out) + whole - bs;  // the last ciphertext block
    } else {
      // Only whole blocks need the inverse cipher, so input shorter than a block never creates it.
      const auto dec = MakeCipher(kind, false, key);
      CryptoPP::CBC_Mode_ExternalCipher::Decryption mode(*dec, cv.data());
      mode.ProcessData(Out(out), In(in), whole);
      // Deciphering chains on ciphertext too, which is the input here; out now holds plain bytes,
      // and using those would garble the tail.
      chain = In(in) + whole - bs;
    }
  }
  if (n > whole) XorTail(*enc, chain, In(in) + whole, Out(out) + whole, n - whole);
  return out;
}

QByteArray Cfb8(TBlockCipherKind kind, const QByteArray& key, const QByteArray& in, const QByteArray& iv,
                bool encrypt) {
  // CFB runs the block cipher forward in both directions, so no inverse cipher is created.
  const auto enc = MakeCipher(kind, true, key);
  const Bytes cv = InitialValue(*enc, iv);
  QByteArray out(in.size(), Qt::Uninitialized);
  // Comes after the key and iv checks, so a wrong length throws even for empty input.
  if (in.isEmpty()) return out;
  if (encrypt) {
    CryptoPP::CFB_Mode_ExternalCipher::Encryption mode(*enc, cv.data(), 1);
    mode.ProcessData(Out(out), In(in), static_cast<size_t>(in.size()));
  } else {
    CryptoPP::CFB_Mode_ExternalCipher::Decryption mode(*enc, cv.data(), 1);
    mode.ProcessData(Out(out), In(in), static_cast<size_t>(in.size()));
  }
  return out;
}

QByteArray FromHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// The length is given because the array has no terminating zero.
const QByteArray kMagic(kMeasurementCipherMagicBytes, 4);

// Prefix of the key text of measurement files.
const QString kMeasurementKeyPrefix = QStringLiteral("Hd2Wq5vcu#");
// Pass phrase of the stored certificate key password (22 characters).
const QString kKeyPasswordPassPhrase = QStringLiteral("Vexlo-KeyStore#2026!rq");

}  // namespace

QString PresetPassPhrase() { return QStringLiteral("kVx6#"); }

// ---- digests ---------------------------------------------------------------------------------

QByteArray TigerDigest(const QByteArray& data) {
  QByteArray d(CryptoPP::Tiger::DIGESTSIZE, Qt::Uninitialized);
  CryptoPP::Tiger().CalculateDigest(Out(d), In(data), static_cast<size_t>(data.size()));
  return d;
}

QByteArray Sha256Digest(const QByteArray& data) {
  QByteArray d(CryptoPP::SHA256::DIGESTSIZE, Qt::Uninitialized);
  CryptoPP::SHA256().CalculateDigest(Out(d), In(data), static_cast<size_t>(data.size()));
  return d;
}

QByteArray Utf16LeBytes(const QString& s) {
  QByteArray b(s.size() * 2, Qt::Uninitialized);
  // Splitting each unit by hand gives the same bytes on any host byte order: U+20AC becomes AC 20.
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s.at(i).unicode();
    b[2 * i] = static_cast<char>(u & 0xFF);
    b[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return b;
}

QString TrimControlAndBlanks(const QString& s) {
  // The kept text is the half-open range from a to e. For "  a b " a stops at 2 and e at 5; a text
  // of blanks only ends with a equal to e and gives an empty string.
  qsizetype a = 0, e = s.size();
  while (a < e && s.at(a).unicode() <= 0x20) ++a;
  while (e > a && s.at(e - 1).unicode() <= 0x20) --e;
  return s.mid(a, e - a);
}

// ---- block ciphers -----------------------------------------------------------------------------

int CipherBlockSize(TBlockCipherKind kind) { return kind == TBlockCipherKind::Blowfish ? 8 : 16; }

QByteArray CipherZeroBlock(TBlockCipherKind kind, const QByteArray& key) {
  const auto enc = MakeCipher(kind, true, key);
  const Bytes cv = InitialValue(*enc, {});
  return QByteArray(reinterpret_cast<const char*>(cv.data()), static_cast<qsizetype>(cv.size()));
}

QByteArray CbcTailEncrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& plain, const QByteArray& iv) {
  return CbcTail(kind, key, plain, iv, true);
}

QByteArray CbcTailDecrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& cipher,
                          const QByteArray& iv) {
  return CbcTail(kind, key, cipher, iv, false);
}

QByteArray Cfb8Encrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& plain, const QByteArray& iv) {
  return Cfb8(kind, key, plain, iv, true);
}

QByteArray Cfb8Decrypt(TBlockCipherKind kind, const QByteArray& key, const QByteArray& cipher, const QByteArray& iv) {
  return Cfb8(kind, key, cipher, iv, false);
}

// ---- self-test ---------------------------------------------------------------------------------

bool CipherSelfTestPassed() {
  // The initializer runs once, and other threads arriving meanwhile wait for it. An exception is
  // caught inside and cached as false; one leaving the lambda would make the next call run it
  // again.
  static const bool passed = [] {
    try {
      if (TigerDigest("abc") != FromHex("2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93")) return false;
      // AES-192, FIPS-197 appendix C.2.
      const QByteArray aesKey = FromHex("00409c63d0243109bd5b24f2db8e7218a2f4230f377e400e");
      const QByteArray aesPlain = FromHex("00112233445566778899aabbccddeeff");
      const QByteArray aesCipher = FromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
      // The zeros must be spelled out: an empty iv would start the chain from the enciphered zero
      // block, and the results would no longer match the single-block vectors.
      const QByteArray zeroIv(16, '\0');
      // CBC with a zero chaining value on one block is the plain block cipher.
      if (CbcTailEncrypt(TBlockCipherKind::Aes, aesKey, aesPlain, zeroIv) != aesCipher) return false;
      if (CbcTailDecrypt(TBlockCipherKind::Aes, aesKey, aesCipher, zeroIv) != aesPlain) return false;
      // Blowfish with a 192-bit key (the published variable-key-length set).
      const QByteArray bfKey = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
      if (CbcTailEncrypt(TBlockCipherKind::Blowfish, bfKey, FromHex("FEDCBA9876543210"), QByteArray(8, '\0')) !=
          FromHex("05044B62FA52D080"))
        return false;
      // Twofish with a 256-bit zero key.
      if (CbcTailEncrypt(TBlockCipherKind::Twofish, QByteArray(32, '\0'), QByteArray(16, '\0'), zeroIv) !=
          FromHex("57FF739D4DC92C1BD7FC01700CC8216F"))
        return false;
      return true;
    } catch (...) {
      return false;
    }
  }();
  return passed;
}

// ---- measurement files -----------------------------------------------------------------------

bool IsEncipheredMeasurement(const QByteArray& fileBytes) { return fileBytes.startsWith(kMagic); }

QByteArray MeasurementCipherKey(const QString& password) {
  // Trimming happens after the prefix is added, so blanks at the start of the password lie inside
  // the text and count, while those at its end are dropped: "ab" and "ab " give the same key, "
  // ab" another.
  QByteArray text = Utf16LeBytes(TrimControlAndBlanks(kMeasurementKeyPrefix + password));
  QByteArray key = TigerDigest(text);
  Wipe(text);
  return key;
}

std::optional<QByteArray> EncryptMeasurementBytes(const QByteArray& plain, const QString& password) {
  if (!CipherSelfTestPassed()) return std::nullopt;
  try {
    QByteArray inner;
    inner.reserve(plain.size() + 4);
    // The inner magic number is what TryDecryptMeasurementBytes later tests the password against.
    // For 10 plain bytes, inner and cipher are 14 bytes long and the finished file 18.
    inner.append(kMagic).append(plain);
    QByteArray key = MeasurementCipherKey(password);
    QByteArray cipher = CbcTailEncrypt(TBlockCipherKind::Aes, key, inner);
    Wipe(key);
    Wipe(inner);
    if (cipher.size() != plain.size() + 4) return std::nullopt;
    return kMagic + cipher;
  } catch (...) {
    return std::nullopt;
  }
}

TMeasurementDecrypt TryDecryptMeasurementBytes(const QByteArray& fileBytes, const QString& password,
                                               QByteArray& plain) {
  if (!IsEncipheredMeasurement(fileBytes)) return TMeasurementDecrypt::NotEnciphered;
  QByteArray key = MeasurementCipherKey(password);
  // Skips the clear magic number. With nothing behind it, inner is empty, fails the next test and
  // counts as a wrong password.
  QByteArray inner = CbcTailDecrypt(TBlockCipherKind::Aes, key, fileBytes.mid(4));
  Wipe(key);
  if (!inner.startsWith(kMagic)) {
    Wipe(inner);
    return TMeasurementDecrypt::WrongPassword;
  }
  // mid copies the content out before inner is wiped, and plain is touched only once the check has
  // passed.
  plain = inner.mid(4);
  Wipe(inner);
  return TMeasurementDecrypt::Deciphered;
}

TWrongPasswordStep WrongPasswordStep(int k) {
  if (k < 1) k = 1;
  if (k > 5) return {false, 0};
  return {true, k >= 2 ? k : 0};
}

TMeasurementDecrypt DecryptMeasurementWithPrompts(const QByteArray& fileBytes,
                                                  const TMeasurementPasswordPrompts& prompts, QByteArray& plain) {
  if (!IsEncipheredMeasurement(fileBytes)) return TMeasurementDecrypt::NotEnciphered;
  for (int k = 1;; ++k) {
    if (!prompts.askPassword) return TMeasurementDecrypt::Cancelled;
    const std::optional<QString> pw = prompts.askPassword();
    // Only a missing value cancels here; an empty password is tried like any other.
    if (!pw) return TMeasurementDecrypt::Cancelled;
    if (TryDecryptMeasurementBytes(fileBytes, *pw, plain) == TMeasurementDecrypt::Deciphered)
      return TMeasurementDecrypt::Deciphered;
    // From the sixth wrong password on, the loop goes straight back to the prompt, and a fitting
    // password or a cancelled prompt ends it.
    const TWrongPasswordStep step = WrongPasswordStep(k);
    if (step.showMessage) {
      if (!prompts.confirmRepeat || !prompts.confirmRepeat(k)) return TMeasurementDecrypt::Cancelled;
      if (step.waitSeconds > 0 && prompts.wait) prompts.wait(step.waitSeconds);
    }
  }
}

// ---- built-in preset files ---------------------------------------------------------------------

QByteArray PresetCipherKey(const QString& passPhrase) {
  // Unlike the measurement key, the text is not trimmed, so every blank counts.
  QByteArray text = Utf16LeBytes(passPhrase);
  QByteArray key = TigerDigest(text);
  Wipe(text);
  return key;
}

QByteArray DecryptPresetBytes(const QByteArray& fileBytes, const QString& passPhrase) {
  QByteArray key = PresetCipherKey(passPhrase);
  QByteArray plain = CbcTailDecrypt(TBlockCipherKind::Blowfish, key, fileBytes);
  Wipe(key);
  return plain;
}

QByteArray EncryptPresetBytes(const QByteArray& plain, const QString& passPhrase) {
  QByteArray key = PresetCipherKey(passPhrase);
  QByteArray cipher = CbcTailEncrypt(TBlockCipherKind::Blowfish, key, plain);
  Wipe(key);
  return cipher;
}

// ---- stored certificate key password ---------------------------------------------------------

namespace {
QByteArray KeyPasswordKey() {
  QByteArray text = Utf16LeBytes(kKeyPasswordPassPhrase);
  QByteArray key = Sha256Digest(text);
  Wipe(text);
  return key;
}
}  // namespace

QString EncryptKeyPassword(const QString& password) {
  QByteArray key = KeyPasswordKey();
  QByteArray bytes = Utf16LeBytes(password);
  // One output byte per input byte: three characters give 6 bytes, and Base64 makes 8 characters
  // of them.
  const QByteArray cipher = Cfb8Encrypt(TBlockCipherKind::Twofish, key, bytes);
  Wipe(key);
  Wipe(bytes);
  return QString::fromLatin1(cipher.toBase64());
}

QString DecryptKeyPassword(const QString& stored) {
  if (stored.size() <= 2) return {};
  // Strict decoding: a stray character makes the whole text fail instead of being skipped, and the
  // caller gets an empty password.
  const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() % 2 != 0) return {};
  QByteArray key = KeyPasswordKey();
  QByteArray bytes = Cfb8Decrypt(TBlockCipherKind::Twofish, key, decoded.decoded);
  Wipe(key);
  QString password(bytes.size() / 2, Qt::Uninitialized);
  // The unsigned casts matter where char is signed: without them the low byte AC of U+20AC would
  // be widened with ones and spoil the high byte.
  for (qsizetype i = 0; i < password.size(); ++i)
    password[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              (static_cast<unsigned char>(bytes[2 * i + 1]) << 8)));
  Wipe(bytes);
  return password;
}

}  // namespace vx
