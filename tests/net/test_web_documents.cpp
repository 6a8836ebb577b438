// The web documents: the checksum table the build generates against md5sum of the installed
// files, the requests that are served and those refused (paths that walk out of the folder,
// escapes, markup in the name), changed and foreign files, content types and caching, and the
// page's own rules (version queries that follow the documents, no server text taken as markup).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <string>

#include "net/uWebDocuments.h"
#include "support/NetNamespace.h"
#include "uWebDocumentTable.h"

namespace vx {
namespace {

using test::RunTool;

const QString kBuiltDocs = QStringLiteral(VEXLO_BUILD_DIR "/htmlDocs");
constexpr const char* kYear = "public,max-age=31536000,immutable";

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string Str(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }

// A copy of the built documents in a folder of the test's own, to change at will.
class WebDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    folder = tmp.filePath(QStringLiteral("htmlDocs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& e : webdoc::kWebDocumentDigests) {
      const QString name = QString::fromLatin1(e.name.data(), static_cast<qsizetype>(e.name.size()));
      ASSERT_TRUE(QFile::copy(kBuiltDocs + QLatin1Char('/') + name, Path(name))) << e.name;
    }
  }
  QString Path(const QString& name) const { return folder + QLatin1Char('/') + name; }
  std::shared_ptr<const TWebDocuments> Load() const { return TWebDocuments::Load(folder.toStdString()); }
  void Append(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
  }
  // What every refusal must keep to: no local path in the page, no request text in the reason,
  // never cached.
  void ExpectRefusal(const TWebReply& r, int status, const std::string& target) const {
    EXPECT_EQ(r.status, status) << target;
    EXPECT_EQ(r.reason, status == 404 ? "Not Found" : "Forbidden") << target;
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8") << target;
    EXPECT_EQ(r.cacheControl, "no-store") << target;
    EXPECT_EQ(r.body.find(tmp.path().toStdString()), std::string::npos) << target;
    EXPECT_EQ(r.body.find("<script"), std::string::npos) << target;
    EXPECT_LT(r.body.size(), 1200u) << target;
  }
  QTemporaryDir tmp;
  QString folder;
};

// The table the build generated: the 19 documents in their order, each digest what md5sum says
// of the file "cmake --install" puts in place, and nothing else installed.
TEST(WebDocumentTable, EqualsMd5sumOfTheInstalledFiles) {
  const char* names[] = {"favicon.ico",    "index.html",    "vxStyle.css",    "beschriftung.js", "buttonTools.js",
                         "definitions.js", "display.js",    "drawFullPic.js", "drawTools.js",    "handlers.js",
                         "interfacing.js", "kalControl.js", "korControl.js",  "korrConst.js",    "vxMenu.js",
                         "vxSizer.js",     "vxTextEdit.js", "dayLogo.svg",    "nightLogo.svg"};
  ASSERT_EQ(webdoc::kWebDocumentDigests.size(), std::size(names));
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  QString out;
  ASSERT_EQ(RunTool(QStringLiteral(VEXLO_CMAKE_COMMAND),
                    {QStringLiteral("--install"), QStringLiteral(VEXLO_BUILD_DIR), QStringLiteral("--component"),
                     QStringLiteral("htmldocs"), QStringLiteral("--prefix"), prefix.path()},
                    &out),
            0)
      << out.toStdString();
  const QString installed = prefix.filePath(QStringLiteral("share/vexlo/htmlDocs"));
  EXPECT_EQ(QDir(installed).entryList(QDir::Files).size(), 19);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto& e = webdoc::kWebDocumentDigests[i];
    EXPECT_EQ(e.name, names[i]);
    ASSERT_EQ(RunTool(QStringLiteral("md5sum"), {installed + QLatin1Char('/') + QString::fromLatin1(names[i])}, &out),
              0)
        << out.toStdString();
    EXPECT_EQ(out.section(QLatin1Char(' '), 0, 0).toStdString(), e.md5) << names[i];
  }
}

TEST_F(WebDocs, PathsServedAndRefused) {
  const auto docs = Load();
  const std::string index = Str(ReadAll(Path(QStringLiteral("index.html"))));
  const std::string css = Str(ReadAll(Path(QStringLiteral("vxStyle.css"))));
  struct Served {
    const char* target;
    std::string body;
    const char* contentType;
    const char* cache;
  };
  const Served served[] = {
      {"/", index, "text/html; charset=utf-8", "no-cache"},
      {"/index.html", index, "text/html; charset=utf-8", "no-cache"},
      {"/INDEX.HTML", index, "text/html; charset=utf-8", "no-cache"},
      {"/index%2Ehtml", index, "text/html; charset=utf-8", "no-cache"},
      {"/?night", index, "text/html; charset=utf-8", "no-cache"},
      {"/vxStyle.css", css, "text/css; charset=utf-8", kYear},
      {"/VXSTYLE.css?v=123", css, "text/css; charset=utf-8", kYear},
      {"/display.js", Str(ReadAll(Path(QStringLiteral("display.js")))), "application/javascript; charset=utf-8", kYear},
      {"/favicon.ico", Str(ReadAll(Path(QStringLiteral("favicon.ico")))), "image/x-icon", kYear},
      {"/dayLogo.svg", Str(ReadAll(Path(QStringLiteral("dayLogo.svg")))), "image/svg+xml; charset=utf-8", kYear},
      {"/NIGHTLOGO.SVG", Str(ReadAll(Path(QStringLiteral("nightLogo.svg")))), "image/svg+xml; charset=utf-8", kYear},
  };
  for (const Served& s : served) {
    const TWebReply r = docs->Serve(s.target);
    EXPECT_EQ(r.status, 200) << s.target;
    EXPECT_EQ(r.reason, "OK") << s.target;
    EXPECT_EQ(r.body, s.body) << s.target;
    EXPECT_EQ(r.contentType, s.contentType) << s.target;
    EXPECT_EQ(r.cacheControl, s.cache) << s.target;
  }

  // Targets as the server hands them over: the raw request path (escapes not yet decoded).
  struct Refused {
    std::string target;
    const char* shown;  // what the page names, escaped
  };
  const Refused refused[] = {
      {"/../../etc/passwd", "../../etc/passwd"},
      {"/%2e%2e/%2e%2e/etc/passwd", "../../etc/passwd"},
      {"/htmlDocs/../index.html", "htmlDocs/../index.html"},
      {"/a%00.js", "a%00.js"},
      {"/%5c..%5cindex.html", "\\..\\index.html"},
      {"/<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"/%3Cscript%3Ealert(%27x%27)%3C%2Fscript%3E", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"/\"onmouseover=x", "&quot;onmouseover=x"},
      {"/index.html/", "index.html/"},
      {"//index.html", "/index.html"},
      {"/index.html%2f", "index.html/"},
      {"/display.js.", "display.js."},
      {"/%", "%"},
      {"/%zz", "%zz"},
      {"/etc/passwd", "etc/passwd"},
      {"/%2Fetc%2Fpasswd", "/etc/passwd"},
      {"index.html", "index.html"},
      {"", ""},
      {"/\x01\x7f", "??"},
      {"/" + std::string(20000, 'a'), ""},
  };
  for (const Refused& c : refused) {
    const TWebReply r = docs->Serve(c.target);
    ExpectRefusal(r, 404, c.target.substr(0, 60));
    EXPECT_NE(r.body.find(std::string("Could not find ") + c.shown), std::string::npos)
        << c.target.substr(0, 60) << " " << r.body;
  }
}

// The served bytes are those read and checked at loading: a byte appended to display.js is
// noticed by the next loading (the server's next start) and refused there, naming display.js.
TEST_F(WebDocs, ChangedDocumentRefusedByTheNextLoading) {
  const auto before = Load();
  const std::string original = before->Serve("/display.js").body;
  Append(QStringLiteral("display.js"), "x");
  EXPECT_EQ(before->Serve("/display.js").body, original);
  const auto after = Load();
  const TWebReply r = after->Serve("/display.js");
  ExpectRefusal(r, 403, "display.js");
  EXPECT_NE(r.body.find("Verify the integrity of display.js on this server"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("checksum does not match"), std::string::npos);
  EXPECT_EQ(after->Serve("/").status, 200);
  EXPECT_EQ(after->Serve("/definitions.js").status, 200);
}

TEST_F(WebDocs, ForeignMissingAndOversizedFiles) {
  {
    QFile f(Path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
  }
  ASSERT_TRUE(QFile::remove(Path(QStringLiteral("vxMenu.js"))));
  // Renamed in case: the table's spelling is missing on a case-sensitive file system.
  ASSERT_TRUE(QFile::rename(Path(QStringLiteral("korrConst.js")), Path(QStringLiteral("KORRCONST.JS"))));
  {
    // Larger than any document may be: read no further, refused.
    QFile f(Path(QStringLiteral("vxSizer.js")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(static_cast<qint64>(TWebDocuments::kMaxDocumentBytes) + 1));
  }
  const auto docs = Load();
  struct Case {
    const char* target;
    int status;
    const char* named;
  };
  const Case cases[] = {
      {"/notes.txt", 403, "Verify the integrity of notes.txt "},
      {"/NOTES.TXT", 403, "Verify the integrity of notes.txt "},
      {"/other.txt", 404, "Could not find other.txt "},
      {"/vxMenu.js", 404, "Could not find vxMenu.js "},
      {"/korrConst.js", 404, "Could not find korrConst.js "},
      {"/KORRCONST.JS", 404, "Could not find KORRCONST.JS "},
      {"/vxSizer.js", 403, "Verify the integrity of vxSizer.js "},
  };
  for (const Case& c : cases) {
    const TWebReply r = docs->Serve(c.target);
    ExpectRefusal(r, c.status, c.target);
    EXPECT_NE(r.body.find(c.named), std::string::npos) << c.target << " " << r.body;
  }
  EXPECT_EQ(docs->Serve("/").status, 200);

  // No folder at all: every document is missing.
  const auto none = TWebDocuments::Load(tmp.filePath(QStringLiteral("nothing")).toStdString());
  ExpectRefusal(none->Serve("/"), 404, "/ without folder");
}

// The page refers to each of its documents with a version query made from the document's MD5, so
// a changed document gets a new address (scripts/stamp_htmldocs.py writes them); every script of
// the table is loaded by the page; and no script hands a text to the HTML parser.
TEST(WebPage, VersionQueriesFollowTheDocumentsAndNoScriptInsertsMarkup) {
  const QString index = QString::fromUtf8(ReadAll(kBuiltDocs + QStringLiteral("/index.html")));
  ASSERT_FALSE(index.isEmpty());
  std::set<std::string> referenced;
  const QRegularExpression ref(QStringLiteral("(?:src|href)=\"([A-Za-z0-9_.]+)(\\?v=([0-9a-f]*))?\""));
  for (auto it = ref.globalMatch(index); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1);
    const QByteArray md5 =
        QCryptographicHash::hash(ReadAll(kBuiltDocs + QLatin1Char('/') + name), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(m.captured(3), QString::fromLatin1(md5.left(10)))
        << name.toStdString() << ": run scripts/stamp_htmldocs.py";
    referenced.insert(name.toStdString());
  }
  const QRegularExpression markup(
      QStringLiteral("innerHTML|outerHTML|insertAdjacentHTML|document\\.write|\\beval\\s*\\(|new Function|"
                     "setTimeout\\(\\s*[\"']|createContextualFragment"));
  for (const auto& e : webdoc::kWebDocumentDigests) {
    const std::string name(e.name);
    if (name == "index.html") continue;
    EXPECT_TRUE(referenced.count(name)) << name << " is not referenced by index.html";
    if (name.ends_with(".js")) {
      const QString js = QString::fromUtf8(ReadAll(kBuiltDocs + QLatin1Char('/') + QString::fromStdString(name)));
      const auto m = markup.match(js);
      EXPECT_FALSE(m.hasMatch()) << name << ": " << m.captured(0).toStdString();
    }
  }
  // No inline script or handler: the page's content security policy allows scripts from the
  // server only.
  EXPECT_FALSE(index.contains(QRegularExpression(QStringLiteral("<script>|<script [^>]*>[^<]|\\son[a-z]+="))));
  EXPECT_TRUE(index.contains(QStringLiteral("script-src 'self'")));
}

}  // namespace
}  // namespace vx
