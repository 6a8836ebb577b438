// Enciphers the plain INI source of a built-in preset file into the ".vxl" file the program
// reads: preset_cipher <source.ini> <target.vxl>. Run by the build for every file of
// resources/Presets.
#include <QByteArray>
#include <QFile>

#include <cstdio>

#include "common/uVXCipher.h"
#include "platform/uAtomicFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: preset_cipher <source.ini> <target.vxl>\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "preset_cipher: cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray plain = in.readAll();
  if (!vx::CipherSelfTestPassed()) {
    std::fprintf(stderr, "preset_cipher: the cipher failed its self-test\n");
    return 1;
  }
  if (!vx::AtomicWriteFile(QString::fromLocal8Bit(argv[2]), vx::EncryptPresetBytes(plain))) {
    std::fprintf(stderr, "preset_cipher: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
