#pragma once
// What the web server's request handlers hand back, and the choice and making of the compressed
// body. A reply's body is always uncompressed: the server compresses it by
// SelectContentEncoding and adds the nosniff, Server and cookie headers itself.
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

struct TWebReply {
  int status = 200;
  std::string reason = "OK";
  std::string contentType;
  std::string cacheControl;
  std::string body;
};

// An answer that is never cached (error pages, refusals): a repaired document or a changed state
// is served at the next request.
TWebReply UncachedReply(int status, std::string reason, std::string contentType, std::string body);

// The compression of a reply body of `length` units (bytes of a document, characters of a
// command reply) for a request's Accept-Encoding header: 0 none, 1 gzip, 2 deflate. A body of at
// most 200 units goes uncompressed; otherwise gzip when the header accepts it, else deflate when
// it accepts that, else none. A coding listed with "q=0" is not accepted; names are matched
// without regard to case.
int SelectContentEncoding(std::size_t length, std::string_view acceptEncoding);

// Compresses `in` with zlib's default level: encoding 1 as a gzip stream, 2 as a zlib stream
// (HTTP's "deflate"). False (and `out` empty) for any other encoding or when zlib fails.
bool CompressWebBody(std::string_view in, int encoding, std::string& out);

// The Content-Encoding value of an encoding of SelectContentEncoding ("" for none).
const char* ContentEncodingName(int encoding);

}  // namespace vx
