#pragma once
// HTTP versions as Boost.Beast numbers them: ten times the major plus the minor version.

inline constexpr unsigned kHttp10 = 10;
inline constexpr unsigned kHttp11 = 11;
