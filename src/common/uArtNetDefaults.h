#pragma once
// Defaults of the Art-Net output that the DMX data and the options dialog's DMX page share.

namespace vx {

// The node the DMX output addresses until another is chosen: a private address.
inline constexpr const char* kDefaultArtNetIp = "10.0.0.100";

}  // namespace vx
