#pragma once
// The web documents the server hands to browsers: the page, its style sheet, scripts and images
// in the folder "htmlDocs". Only the documents of the built-in checksum table are served, and
// only when their MD5 digest equals the table's; they are read and checked once, when the server
// starts, and the bytes read then are the bytes served (a file changed later is not sent).
//
// A request names one document: "/" (the page) or "/" followed by a name of the table, compared
// without regard to case and opened by the table's spelling. Anything else is answered 404
// without touching the disk. Percent escapes are decoded first; a malformed escape is a name
// that is not in the table.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/uWebTypes.h"

namespace vx {

class TWebDocuments {
 public:
  // Reads the 19 documents of folder htmlDocs once and checks each against the built-in table.
  static std::shared_ptr<const TWebDocuments> Load(const std::string& htmlDocsDir);
  // target = request path, query stripped (a query still present is cut off here).
  TWebReply Serve(std::string_view target) const;

  // Largest document read; a larger file fails the check.
  static constexpr std::size_t kMaxDocumentBytes = 16u << 20;

 private:
  struct TDocument {
    std::string name;  // the table's spelling
    bool present = false;
    bool valid = false;  // present and its digest equals the table's
    std::string bytes;   // the content, when valid
  };
  std::vector<TDocument> docs_;
  std::vector<std::string> foreign_;  // other files found in the folder at loading
};

}  // namespace vx
