#pragma once
// The maker's addresses and the product's name as the interface shows them.

inline constexpr const char* PRODUCT_NAME = "Tavrolin";
//! Opened by "Homepage".
inline constexpr const char* HOMEPAGE_URL = "https://tavrolin.example.org/";
//! Opened by "Support Email" and named in the child-window error box.
inline constexpr const char* SUPPORT_EMAIL = "support@tavrolin.example.org";
