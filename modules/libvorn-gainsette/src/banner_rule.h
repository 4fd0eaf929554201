#pragma once

namespace libvorn::gainsette {

// The line above and below every phase banner: 60 '=' characters.
inline constexpr char kBannerRule[] = "============================================================";
static_assert(sizeof(kBannerRule) == 61, "a banner rule is 60 characters");

}  // namespace libvorn::gainsette
