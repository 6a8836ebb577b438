#pragma once
// What the web server's handlers give back, and the choice of a reply's compression.
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

struct TWebReply {
  int status = 200;
  std::string reason = "OK";
  std::string contentType;
  std::string cacheControl;
  std::string body;  // uncompressed; the server compresses by SelectContentEncoding(body.size(),
                     // acceptEncoding) and adds X-Content-Type-Options, Server and the cookie
                     // headers itself
};

// 0 none, 1 gzip, 2 deflate.
int SelectContentEncoding(std::size_t length, std::string_view acceptEncoding);

}  // namespace vx
