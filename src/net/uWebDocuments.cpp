#include "net/uWebDocuments.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "uWebDocumentTable.h"

namespace vx {

namespace {

constexpr std::string_view kCacheImmutable = "public,max-age=31536000,immutable";
constexpr std::string_view kIndexName = "index.html";
// Names longer than this are shown cut on the 404 page.
constexpr std::size_t kShownNameChars = 120;
// At most this many foreign files of the folder are remembered.
constexpr std::size_t kMaxForeign = 256;

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes s; false on a malformed escape or a decoded NUL.
bool PercentDecode(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      if (s[i] == '\0') return false;
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const int hi = HexDigit(s[i + 1]);
    const int lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return false;
    out.push_back(c);
    i += 2;
  }
  return true;
}

// Text for an HTML page: valid UTF-8 (invalid bytes become U+FFFD), control characters as "?",
// cut to kShownNameChars characters, the five markup characters escaped.
std::string HtmlText(std::string_view raw) {
  QString s = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  bool cut = false;
  if (s.size() > static_cast<qsizetype>(kShownNameChars)) {
    s.truncate(static_cast<qsizetype>(kShownNameChars));
    if (s.back().isHighSurrogate()) s.chop(1);
    cut = true;
  }
  QString out;
  out.reserve(s.size() + 16);
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&#39;"); break;
      default: out += (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u'?') : c;
    }
  }
  if (cut) out += QChar(0x2026);
  const QByteArray u = out.toUtf8();
  return std::string(u.constData(), static_cast<std::size_t>(u.size()));
}

// An error page is never kept: a repaired or installed document is served at the next request.
TWebReply HtmlReply(int status, std::string reason, std::string body) {
  return UncachedReply(status, std::move(reason), "text/html; charset=utf-8", std::move(body));
}

// Reads a whole file of at most kMaxDocumentBytes; false when it cannot be read or is larger.
bool ReadSmallFile(const std::filesystem::path& p, std::string& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.clear();
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    if (out.size() + static_cast<std::size_t>(n) > TWebDocuments::kMaxDocumentBytes) return false;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return !in.bad();
}

std::string Md5Hex(const std::string& bytes) {
  const QByteArray d = QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                QCryptographicHash::Md5)
                           .toHex();
  return std::string(d.constData(), static_cast<std::size_t>(d.size()));
}

// The content type of a document by its extension (compared without regard to case).
std::string WebContentType(std::string_view name) {
  if (EndsWithNoCase(name, ".css")) return "text/css; charset=utf-8";
  if (EndsWithNoCase(name, ".js")) return "application/javascript; charset=utf-8";
  if (EndsWithNoCase(name, ".ico")) return "image/x-icon";
  if (EndsWithNoCase(name, ".svg")) return "image/svg+xml; charset=utf-8";
  return "text/html; charset=utf-8";
}

// The reply pages for a name that is not served (404) and for a document that failed its check
// (403). The name is shown HTML-escaped, cut to a sane length, and never repeated in a header.
TWebReply WebNotFoundReply(std::string_view requestedName) {
  return HtmlReply(404, "Not Found", "<h2>Could not find " + HtmlText(requestedName) + " on this server</h2>");
}

TWebReply WebChecksumReply(std::string_view documentName) {
  return HtmlReply(403, "Forbidden",
                   "<h2>Verify the integrity of " + HtmlText(documentName) +
                       " on this server </h2><br><br><strong>The file checksum does not match.</strong>");
}

}  // namespace

std::shared_ptr<const TWebDocuments> TWebDocuments::Load(const std::string& htmlDocsDir) {
  auto docs = std::shared_ptr<TWebDocuments>(new TWebDocuments());
  const std::filesystem::path dir(htmlDocsDir);
  for (const auto& entry : webdoc::kWebDocumentDigests) {
    TDocument d;
    d.name = std::string(entry.name);
    std::error_code ec;
    const std::filesystem::path p = dir / d.name;
    d.present = std::filesystem::exists(p, ec);
    std::string bytes;
    if (d.present && ReadSmallFile(p, bytes) && Md5Hex(bytes) == entry.md5) {
      d.valid = true;
      d.bytes = std::move(bytes);
    }
    docs->docs_.push_back(std::move(d));
  }
  // Other files of the folder are named on the checksum page when asked for.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool known = std::any_of(docs->docs_.begin(), docs->docs_.end(),
                                   [&](const TDocument& d) { return EqualNoCase(d.name, name); });
    if (!known && docs->foreign_.size() < kMaxForeign) docs->foreign_.push_back(name);
  }
  return docs;
}

TWebReply TWebDocuments::Serve(std::string_view target) const {
  const std::size_t q = target.find_first_of("?#");
  if (q != std::string_view::npos) target = target.substr(0, q);
  const std::string_view shown = target.empty() || target[0] != '/' ? target : target.substr(1);
  std::string path;
  if (!PercentDecode(target, path)) return WebNotFoundReply(shown);
  if (path.empty() || path[0] != '/') return WebNotFoundReply(path);
  std::string_view name = std::string_view(path).substr(1);
  if (name.empty()) name = kIndexName;
  if (name.find_first_of("/\\") != std::string_view::npos) return WebNotFoundReply(name);

  const auto doc =
      std::find_if(docs_.begin(), docs_.end(), [&](const TDocument& d) { return EqualNoCase(d.name, name); });
  if (doc == docs_.end()) {
    const auto other =
        std::find_if(foreign_.begin(), foreign_.end(), [&](const std::string& f) { return EqualNoCase(f, name); });
    if (other != foreign_.end()) return WebChecksumReply(*other);
    return WebNotFoundReply(name);
  }
  if (!doc->present) return WebNotFoundReply(name);
  if (!doc->valid) return WebChecksumReply(doc->name);
  TWebReply r;
  r.status = 200;
  r.reason = "OK";
  r.contentType = WebContentType(doc->name);
  r.cacheControl = doc->name == kIndexName ? std::string("no-cache") : std::string(kCacheImmutable);
  r.body = doc->bytes;
  return r;
}

}  // namespace vx
