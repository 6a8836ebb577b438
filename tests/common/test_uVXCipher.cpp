// Ciphers of the protected files: published vectors for the digests and block ciphers, the CBC
// helper's chaining value and short tail checked against the openssl command-line tool, the
// enciphered measurement file, its password loop, the preset files and the stored key password.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>
#include <vector>

#include "common/uVXCipher.h"

using namespace vx;

namespace {

QByteArray H(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }
QByteArray Hex(const QByteArray& b) { return b.toHex(); }

// A deterministic buffer of n bytes covering all byte values.
QByteArray Pattern(int n, int seed = 7) {
  QByteArray b(n, Qt::Uninitialized);
  std::uint32_t x = 0x12345678u + static_cast<std::uint32_t>(seed);
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<char>(x >> 23);
  }
  return b;
}

// Runs the openssl tool with the given arguments, feeding input on stdin; returns stdout.
QByteArray Openssl(const QStringList& args, const QByteArray& input) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (exe.isEmpty()) throw std::runtime_error("openssl tool not installed (scripts/deps.sh)");
  QProcess p;
  p.start(exe, args);
  if (!p.waitForStarted(30000)) throw std::runtime_error("openssl did not start");
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    throw std::runtime_error("openssl failed: " + p.readAllStandardError().toStdString());
  return p.readAllStandardOutput();
}

// AES-192 of whole blocks in ECB mode by openssl.
QByteArray OpensslAesEcb(const QByteArray& key, const QByteArray& blocks) {
  return Openssl({"enc", "-aes-192-ecb", "-nopad", "-K", QString::fromLatin1(Hex(key))}, blocks);
}

QByteArray Xor(const QByteArray& a, const QByteArray& b) {
  QByteArray r(a.size(), Qt::Uninitialized);
  for (int i = 0; i < a.size(); ++i) r[i] = static_cast<char>(a[i] ^ b[i]);
  return r;
}

const QByteArray kMagic = H("9F978509");

}  // namespace

// ---- digests -------------------------------------------------------------------------------------

TEST(Digests, PublishedVectors) {
  // Tiger (0x01 padding, not Tiger2), digest bytes in the published order.
  EXPECT_EQ(Hex(TigerDigest("")), "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3");
  EXPECT_EQ(Hex(TigerDigest("abc")), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");
  EXPECT_EQ(Hex(TigerDigest("Tiger")), "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937");
  EXPECT_EQ(Hex(TigerDigest("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-")),
            "f71c8583902afb879edfe610f82c0d4786a3a534504486b5");
  EXPECT_EQ(Hex(Sha256Digest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digests, Utf16LeAndTrim) {
  EXPECT_EQ(Utf16LeBytes(QStringLiteral("A\u00fc\u20ac")), H("4100fc00ac20"));
  EXPECT_TRUE(Utf16LeBytes(QString()).isEmpty());
  EXPECT_EQ(TrimControlAndBlanks(QStringLiteral(" \t\r\nab c\x01 \x1f")), QStringLiteral("ab c"));
  EXPECT_EQ(TrimControlAndBlanks(QStringLiteral("   ")), QString());
  // U+00A0 lies above the space character and is kept.
  EXPECT_EQ(TrimControlAndBlanks(QStringLiteral("x\u00a0")), QStringLiteral("x\u00a0"));
}

// ---- block ciphers and modes -------------------------------------------------------------------

TEST(BlockCiphers, PublishedSingleBlockVectors) {
  struct Case {
    TBlockCipherKind kind;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      // FIPS-197 appendix C.2 (AES-192).
      {TBlockCipherKind::Aes, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      // Blowfish, the designer's zero-key vector and the 192-bit key of the variable-length set.
      {TBlockCipherKind::Blowfish, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {TBlockCipherKind::Blowfish, "f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210",
       "05044b62fa52d080"},
      // Twofish, 256-bit zero key.
      {TBlockCipherKind::Twofish, "0000000000000000000000000000000000000000000000000000000000000000",
       "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
  };
  for (const Case& c : cases) {
    const QByteArray zero(CipherBlockSize(c.kind), '\0');
    // With a zero chaining value, CBC over one block is the block cipher itself.
    EXPECT_EQ(Hex(CbcTailEncrypt(c.kind, H(c.key), H(c.plain), zero)), c.cipher) << c.key;
    EXPECT_EQ(Hex(CbcTailDecrypt(c.kind, H(c.key), H(c.cipher), zero)), c.plain) << c.key;
  }
  // The default chaining value is the encryption of the zero block.
  EXPECT_EQ(Hex(CipherZeroBlock(TBlockCipherKind::Blowfish, QByteArray(8, '\0'))), "4ef997456198dd78");
  EXPECT_TRUE(CipherSelfTestPassed());
}

TEST(BlockCiphers, PublishedCbcVectorsWithGivenIv) {
  // SP 800-38A F.2.3 / F.2.4, CBC-AES192.
  const QByteArray key = H("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  const QByteArray iv = H("000102030405060708090a0b0c0d0e0f");
  const QByteArray plain =
      H("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const QByteArray cipher =
      H("4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
        "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd");
  EXPECT_EQ(Hex(CbcTailEncrypt(TBlockCipherKind::Aes, key, plain, iv)), Hex(cipher));
  EXPECT_EQ(Hex(CbcTailDecrypt(TBlockCipherKind::Aes, key, cipher, iv)), Hex(plain));
  // Blowfish CBC (the designer's reference implementation's CBC vector, 16-byte key).
  const QByteArray bfKey = H("0123456789abcdeff0e1d2c3b4a59687");
  const QByteArray bfIv = H("fedcba9876543210");
  const QByteArray bfPlain = H("37363534333231204e6f77206973207468652074696d6520666f722000000000");
  const QByteArray bfCipher = H("6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc");
  EXPECT_EQ(Hex(CbcTailEncrypt(TBlockCipherKind::Blowfish, bfKey, bfPlain, bfIv)), Hex(bfCipher));
  EXPECT_EQ(Hex(CbcTailDecrypt(TBlockCipherKind::Blowfish, bfKey, bfCipher, bfIv)), Hex(bfPlain));
}

TEST(BlockCiphers, ShortTailIsXorWithEncryptedChainingValue) {
  // Against openssl: E_K(0) as the initial value, whole blocks as CBC, a tail of r bytes XOR-ed
  // with E_K(last ciphertext block) - or with E_K(E_K(0)) when there is no whole block.
  const QByteArray key = H("000102030405060708090a0b0c0d0e0f1011121314151617");
  const QByteArray iv = OpensslAesEcb(key, QByteArray(16, '\0'));
  ASSERT_EQ(iv.size(), 16);
  EXPECT_EQ(Hex(CipherZeroBlock(TBlockCipherKind::Aes, key)), Hex(iv));

  const QByteArray shortPlain = Pattern(11);
  const QByteArray ivKeystream = OpensslAesEcb(key, iv);
  EXPECT_EQ(Hex(CbcTailEncrypt(TBlockCipherKind::Aes, key, shortPlain)), Hex(Xor(shortPlain, ivKeystream.left(11))));

  const QByteArray plain = Pattern(16 * 3 + 5);
  const QByteArray cipher = CbcTailEncrypt(TBlockCipherKind::Aes, key, plain);
  ASSERT_EQ(cipher.size(), plain.size());
  const QByteArray tailKeystream = OpensslAesEcb(key, cipher.mid(32, 16));
  EXPECT_EQ(Hex(cipher.mid(48)), Hex(Xor(plain.mid(48), tailKeystream.left(5))));

  // Blowfish, a 13-byte preset file: one CBC block and a 5-byte tail.
  const QByteArray bfKey = PresetCipherKey(QStringLiteral("aBc1$"));
  const QByteArray zero8(8, '\0');
  const QByteArray bfIv = CipherZeroBlock(TBlockCipherKind::Blowfish, bfKey);
  const QByteArray p13 = Pattern(13, 3);
  const QByteArray c13 = CbcTailEncrypt(TBlockCipherKind::Blowfish, bfKey, p13);
  const QByteArray c0 = CbcTailEncrypt(TBlockCipherKind::Blowfish, bfKey, Xor(p13.left(8), bfIv), zero8);
  EXPECT_EQ(Hex(c13.left(8)), Hex(c0));
  const QByteArray ks = CbcTailEncrypt(TBlockCipherKind::Blowfish, bfKey, c0, zero8);
  EXPECT_EQ(Hex(c13.mid(8)), Hex(Xor(p13.mid(8), ks.left(5))));
  EXPECT_EQ(DecryptPresetBytes(c13, QStringLiteral("aBc1$")), p13);
}

TEST(BlockCiphers, EveryLengthRoundTripsAndPiecesChain) {
  for (TBlockCipherKind kind : {TBlockCipherKind::Aes, TBlockCipherKind::Blowfish, TBlockCipherKind::Twofish}) {
    const QByteArray key = Sha256Digest("k").left(24);
    for (int n = 0; n <= 50; ++n) {
      const QByteArray plain = Pattern(n, n);
      const QByteArray cipher = CbcTailEncrypt(kind, key, plain);
      ASSERT_EQ(cipher.size(), n);
      EXPECT_EQ(CbcTailDecrypt(kind, key, cipher), plain) << n;
      if (n > 0) {
        EXPECT_NE(cipher, plain);
      }
    }
    // Whole-block pieces with the chain carried over equal one pass over the buffer.
    const int bs = CipherBlockSize(kind);
    const QByteArray plain = Pattern(8192 * 2 + 37);
    const QByteArray whole = CbcTailEncrypt(kind, key, plain);
    const QByteArray first = CbcTailEncrypt(kind, key, plain.left(8192));
    const QByteArray rest = CbcTailEncrypt(kind, key, plain.mid(8192), first.right(bs));
    EXPECT_EQ(first + rest, whole);
  }
}

TEST(BlockCiphers, BadKeyOrIvIsRejected) {
  EXPECT_THROW(CbcTailEncrypt(TBlockCipherKind::Aes, QByteArray(20, 'k'), "x"), std::invalid_argument);
  EXPECT_THROW(CbcTailEncrypt(TBlockCipherKind::Twofish, QByteArray(), "x"), std::invalid_argument);
  EXPECT_THROW(CbcTailEncrypt(TBlockCipherKind::Aes, QByteArray(24, 'k'), "x", QByteArray(8, '\0')),
               std::invalid_argument);
  EXPECT_THROW(Cfb8Encrypt(TBlockCipherKind::Blowfish, QByteArray(57, 'k'), "x"), std::invalid_argument);
}

TEST(Cfb8, PublishedVectorAndTwofishFeedback) {
  // SP 800-38A F.3.7 / F.3.8, CFB8-AES128.
  const QByteArray key = H("2b7e151628aed2a6abf7158809cf4f3c");
  const QByteArray iv = H("000102030405060708090a0b0c0d0e0f");
  const QByteArray plain = H("6bc1bee22e409f96e93d7e117393172aae2d");
  const QByteArray cipher = H("3b79424c9c0dd436bace9e0ed4586a4f32b9");
  EXPECT_EQ(Hex(Cfb8Encrypt(TBlockCipherKind::Aes, key, plain, iv)), Hex(cipher));
  EXPECT_EQ(Hex(Cfb8Decrypt(TBlockCipherKind::Aes, key, cipher, iv)), Hex(plain));

  // Twofish with its default register E_K(0): byte 0 uses E_K(E_K(0)), byte 1 the register
  // shifted by the first cipher byte.
  const QByteArray tk = Sha256Digest("pass");
  const QByteArray zero(16, '\0');
  const QByteArray reg0 = CipherZeroBlock(TBlockCipherKind::Twofish, tk);
  const QByteArray c = Cfb8Encrypt(TBlockCipherKind::Twofish, tk, "AB");
  ASSERT_EQ(c.size(), 2);
  const QByteArray o0 = CbcTailEncrypt(TBlockCipherKind::Twofish, tk, reg0, zero);
  EXPECT_EQ(static_cast<char>(c[0]), static_cast<char>('A' ^ o0[0]));
  const QByteArray o1 = CbcTailEncrypt(TBlockCipherKind::Twofish, tk, reg0.mid(1) + c.left(1), zero);
  EXPECT_EQ(static_cast<char>(c[1]), static_cast<char>('B' ^ o1[0]));
}

// ---- measurement files -------------------------------------------------------------------------

TEST(MeasurementCipher, LayoutAgainstOpenssl) {
  // A buffer longer than two 8192-byte pieces, with a 12-byte tail (n + 4 = 20004).
  const QByteArray plain = Pattern(20000);
  const QString pw = QStringLiteral("Geheim 2026");
  const auto file = EncryptMeasurementBytes(plain, pw);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->size(), plain.size() + 8);
  EXPECT_EQ(Hex(file->left(4)), "9f978509");

  // The key is Tiger over the UTF-16LE key text "Hd2Wq5vcu#" + password.
  const QByteArray key = MeasurementCipherKey(pw);
  EXPECT_EQ(key, TigerDigest(H("480064003200570071003500760063007500230047006500680065006900"
                               "6d0020003200300032003600")));
  const QByteArray iv = OpensslAesEcb(key, QByteArray(16, '\0'));
  const QByteArray inner = kMagic + plain;
  const QByteArray body = file->mid(4);
  const int whole = static_cast<int>(inner.size() / 16 * 16);
  const QByteArray dec = Openssl(
      {"enc", "-d", "-aes-192-cbc", "-nopad", "-K", QString::fromLatin1(Hex(key)), "-iv", QString::fromLatin1(Hex(iv))},
      body.left(whole));
  EXPECT_TRUE(dec == inner.left(whole));
  const QByteArray ks = OpensslAesEcb(key, body.mid(whole - 16, 16));
  EXPECT_EQ(Hex(body.mid(whole)), Hex(Xor(inner.mid(whole), ks.left(inner.size() - whole))));
}

TEST(MeasurementCipher, RoundTripsEveryTailLength) {
  // n + 4 plaintext bytes: n = 0..11 give no whole block, n = 12..27 tails of 0..15 bytes, and so on.
  for (int n = 0; n <= 45; ++n) {
    const QByteArray plain = Pattern(n, n);
    const auto file = EncryptMeasurementBytes(plain, QStringLiteral("pw"));
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->size(), n + 8);
    EXPECT_TRUE(IsEncipheredMeasurement(*file));
    QByteArray back("untouched");
    EXPECT_EQ(TryDecryptMeasurementBytes(*file, QStringLiteral("pw"), back), TMeasurementDecrypt::Deciphered) << n;
    EXPECT_EQ(back, plain) << n;
  }
}

TEST(MeasurementCipher, PasswordRules) {
  const QByteArray plain = Pattern(400);
  const auto a = EncryptMeasurementBytes(plain, QStringLiteral("secret"));
  ASSERT_TRUE(a.has_value());
  // Deterministic: no random element.
  EXPECT_EQ(*EncryptMeasurementBytes(plain, QStringLiteral("secret")), *a);
  // Trailing blanks and control characters do not matter; a leading blank does (it follows the prefix).
  EXPECT_EQ(*EncryptMeasurementBytes(plain, QStringLiteral("secret  \t")), *a);
  QByteArray out;
  EXPECT_EQ(TryDecryptMeasurementBytes(*a, QStringLiteral("secret   "), out), TMeasurementDecrypt::Deciphered);
  EXPECT_EQ(out, plain);
  const QByteArray before("keep");
  for (const QString& wrong :
       {QStringLiteral(" secret"), QStringLiteral("Secret"), QStringLiteral("secre"), QString()}) {
    QByteArray o = before;
    EXPECT_EQ(TryDecryptMeasurementBytes(*a, wrong, o), TMeasurementDecrypt::WrongPassword) << wrong.toStdString();
    EXPECT_EQ(o, before);
  }
  // A blank-only password leaves the prefix alone as key text.
  EXPECT_EQ(MeasurementCipherKey(QStringLiteral("  ")), MeasurementCipherKey(QString()));
  EXPECT_NE(MeasurementCipherKey(QStringLiteral("ab")), MeasurementCipherKey(QString()));

  EXPECT_FALSE(PasswordEnciphersMeasurement(QString()));
  EXPECT_FALSE(PasswordEnciphersMeasurement(QStringLiteral("x")));
  EXPECT_TRUE(PasswordEnciphersMeasurement(QStringLiteral("xy")));
}

TEST(MeasurementCipher, RecognitionAndDamagedFiles) {
  QByteArray out("keep");
  // A plain version-13 file starts with 13 00 00 00.
  EXPECT_FALSE(IsEncipheredMeasurement(H("0d000000") + Pattern(40)));
  EXPECT_EQ(TryDecryptMeasurementBytes(H("0d000000") + Pattern(40), "pw", out), TMeasurementDecrypt::NotEnciphered);
  EXPECT_FALSE(IsEncipheredMeasurement(H("9f9785")));
  // Magic number with fewer than four cipher bytes behind it: nothing can match.
  EXPECT_EQ(TryDecryptMeasurementBytes(kMagic + "ab", "pw", out), TMeasurementDecrypt::WrongPassword);
  EXPECT_EQ(TryDecryptMeasurementBytes(kMagic, "pw", out), TMeasurementDecrypt::WrongPassword);
  EXPECT_EQ(out, "keep");
  // The empty plain file enciphers to the two magic numbers only, the second one enciphered.
  const auto empty = EncryptMeasurementBytes(QByteArray(), "pw");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 8);
  EXPECT_NE(empty->mid(4), kMagic);
  EXPECT_EQ(TryDecryptMeasurementBytes(*empty, "pw", out), TMeasurementDecrypt::Deciphered);
  EXPECT_TRUE(out.isEmpty());
}

TEST(MeasurementPasswordLoop, WrongPasswordSteps) {
  const std::pair<int, TWrongPasswordStep> table[] = {
      {1, {true, 0}},  {2, {true, 2}},  {3, {true, 3}},    {4, {true, 4}}, {5, {true, 5}},
      {6, {false, 0}}, {7, {false, 0}}, {100, {false, 0}}, {0, {true, 0}},
  };
  for (const auto& [k, step] : table) {
    EXPECT_EQ(WrongPasswordStep(k).showMessage, step.showMessage) << k;
    EXPECT_EQ(WrongPasswordStep(k).waitSeconds, step.waitSeconds) << k;
  }
}

namespace {
struct ScriptedUi {
  std::vector<std::optional<QString>> passwords;  // answers of the prompt, in order
  std::vector<bool> repeats;                      // answers of message 999, in order
  size_t asked = 0, confirmed = 0;
  std::vector<int> messageKs, waits;

  TMeasurementPasswordPrompts Prompts() {
    TMeasurementPasswordPrompts p;
    p.askPassword = [this]() -> std::optional<QString> {
      return asked < passwords.size() ? passwords[asked++] : std::nullopt;
    };
    p.confirmRepeat = [this](int k) {
      messageKs.push_back(k);
      return confirmed < repeats.size() ? repeats[confirmed++] : false;
    };
    p.wait = [this](int s) { waits.push_back(s); };
    return p;
  }
};
}  // namespace

TEST(MeasurementPasswordLoop, RetriesUntilRightOrCancelled) {
  const QByteArray plain = Pattern(100);
  const QByteArray file = *EncryptMeasurementBytes(plain, QStringLiteral("right"));

  {  // Seven wrong passwords, then the right one: messages 1..5, waits 2..5, then silence.
    ScriptedUi ui;
    for (int i = 0; i < 7; ++i) ui.passwords.emplace_back(QStringLiteral("wrong%1").arg(i));
    ui.passwords.emplace_back(QStringLiteral("right "));
    ui.repeats = {true, true, true, true, true};
    QByteArray out;
    EXPECT_EQ(DecryptMeasurementWithPrompts(file, ui.Prompts(), out), TMeasurementDecrypt::Deciphered);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(ui.asked, 8u);
    EXPECT_EQ(ui.messageKs, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ui.waits, (std::vector<int>{2, 3, 4, 5}));
  }
  {  // Cancel in the message after the second wrong password: no wait, result cancelled.
    ScriptedUi ui;
    ui.passwords = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("right")};
    ui.repeats = {true, false};
    QByteArray out("keep");
    EXPECT_EQ(DecryptMeasurementWithPrompts(file, ui.Prompts(), out), TMeasurementDecrypt::Cancelled);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(ui.asked, 2u);
    EXPECT_TRUE(ui.waits.empty());
  }
  {  // Cancel in the prompt itself; a plain file is not prompted for at all.
    ScriptedUi ui;
    ui.passwords = {std::nullopt};
    QByteArray out;
    EXPECT_EQ(DecryptMeasurementWithPrompts(file, ui.Prompts(), out), TMeasurementDecrypt::Cancelled);
    ScriptedUi plainUi;
    EXPECT_EQ(DecryptMeasurementWithPrompts(plain, plainUi.Prompts(), out), TMeasurementDecrypt::NotEnciphered);
    EXPECT_EQ(plainUi.asked, 0u);
  }
}

// ---- preset files and the stored key password ----------------------------------------------------

TEST(PresetCipher, RoundTripAndKey) {
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^[a-z][A-Z][a-z][0-9][^A-Za-z0-9 ]$")).match(PresetPassPhrase()).hasMatch());
  EXPECT_EQ(PresetCipherKey(QStringLiteral("aBc1$")), TigerDigest(H("61004200630031002400")));
  const QByteArray ini = "[Info]\r\nVorschrift=DIN 15905-5\r\nInfoD=Test\r\n";
  const QByteArray file = EncryptPresetBytes(ini);
  EXPECT_EQ(file.size(), ini.size());
  EXPECT_EQ(DecryptPresetBytes(file), ini);
  EXPECT_NE(DecryptPresetBytes(file, QStringLiteral("aBc1%")), ini);
}

TEST(KeyPassword, StoredFormRoundTrips) {
  for (const QString& pw : {QStringLiteral("abcd"), QStringLiteral("p"), QStringLiteral("Gr\u00fc\u00dfe \u20ac 42"),
                            QStringLiteral("a-much-longer-certificate-password-0123456789")}) {
    const QString stored = EncryptKeyPassword(pw);
    const int n = static_cast<int>(pw.size());
    EXPECT_EQ(stored.size(), 4 * ((2 * n + 2) / 3)) << pw.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()).size(), 2 * n);
    if (stored.size() > 2) {
      EXPECT_EQ(DecryptKeyPassword(stored), pw);
    }
    EXPECT_EQ(EncryptKeyPassword(pw), stored);
  }
  EXPECT_EQ(EncryptKeyPassword(QStringLiteral("abcd")).size(), 12);
  EXPECT_NE(EncryptKeyPassword(QStringLiteral("abcd")), QStringLiteral("YQBiAGMAZAA="));  // not plain Base64
  // Too short, not Base64, or an odd byte count: no password.
  EXPECT_EQ(DecryptKeyPassword(QStringLiteral("ab")), QString());
  EXPECT_EQ(DecryptKeyPassword(QStringLiteral("!!!!")), QString());
  EXPECT_EQ(DecryptKeyPassword(QStringLiteral("YWJj")), QString());
  EXPECT_EQ(DecryptKeyPassword(QString()), QString());
}
