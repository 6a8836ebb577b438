/*
 * Builds replies that must not be cached, and picks and makes the compressed form of a body from a
 * request's Accept-Encoding header. The number SelectContentEncoding returns links the steps:
 * CompressWebBody takes it to choose the stream format, and ContentEncodingName turns it into the
 * header value. The header is cut at commas and semicolons through string views, without copying,
 * and no state is kept between calls.
 */
#include "net/uWebTypes.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

constexpr std::size_t kUncompressedMax = 200;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The q value of one list element ("gzip;q=0.5"): 1 without one; 0 for "q=0", "q=0.0" and so on.
bool Accepted(std::string_view params) {
  // Looks for the first parameter of the form q=...; others, such as "level=1" or a bare "q", are
  // skipped. Blanks around the "=" are tolerated, so "q = 0.0" leaves "0.0" and rejects, while the
  // 5 in "q=0.5" makes it accept.
  while (!params.empty()) {
    const std::size_t semi = params.find(';');
    std::string_view p = Trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (p.size() < 2 || std::tolower(static_cast<unsigned char>(p[0])) != 'q') continue;
    p = Trim(p.substr(1));
    if (p.empty() || p.front() != '=') continue;
    p = Trim(p.substr(1));
    // A q value is "0", "0.", "0.0".."0.000" when it rejects; anything else accepts.
    return !(p.find_first_not_of("0.") == std::string_view::npos && !p.empty() && p.front() == '0');
  }
  return true;
}

// Whether the header lists `coding` (or "*") as acceptable.
bool Accepts(std::string_view header, std::string_view coding) {
  bool star = false, named = false, namedOk = false;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    const std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const std::size_t semi = item.find(';');
    const std::string_view name = Trim(item.substr(0, semi));
    const std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
    if (SameText(name, coding)) {
      named = true;
      namedOk = Accepted(params);
    } else if (name == "*") {
      star = Accepted(params);
    }
  }
  // A coding's own entry outranks "*": with "gzip;q=0, *" gzip is refused and deflate accepted. Of
  // two entries for the same coding the last one counts.
  return named ? namedOk : star;
}

}  // namespace

TWebReply UncachedReply(int status, std::string reason, std::string contentType, std::string body) {
  TWebReply r;
  r.status = status;
  r.reason = std::move(reason);
  r.contentType = std::move(contentType);
  r.cacheControl = "no-store";
  r.body = std::move(body);
  return r;
}

int SelectContentEncoding(std::size_t length, std::string_view acceptEncoding) {
  if (length <= kUncompressedMax) return 0;
  // Weights are not compared, so "gzip;q=0.1, deflate" still gives 1.
  if (Accepts(acceptEncoding, "gzip")) return 1;
  if (Accepts(acceptEncoding, "deflate")) return 2;
  return 0;
}

const char* ContentEncodingName(int encoding) {
  switch (encoding) {
    case 1: return "gzip";
    case 2: return "deflate";
    default: return "";
  }
}

bool CompressWebBody(std::string_view in, int encoding, std::string& out) {
  // `in` must not be a view of `out`, which is emptied before the input is read.
  out.clear();
  if (encoding != 1 && encoding != 2) return false;
  z_stream z{};
  // 15 is zlib's largest window (32 KiB) with the zlib wrapper; adding 16 asks for the gzip
  // wrapper instead.
  const int windowBits = encoding == 1 ? 31 : 15;
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // Room for the worst case, so that the single deflate call with Z_FINISH below can end the
  // stream without a loop; the surplus is cut off at the end.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    out.clear();
    return false;
  }
  out.resize(written);
  return true;
}

}  // namespace vx
