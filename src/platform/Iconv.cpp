/*
 * The destructor closes the descriptor only when iconv_open succeeded.
 */
#include "platform/Iconv.h"

TIconv::TIconv(const std::string& To, const std::string& From) : FHandle(iconv_open(To.c_str(), From.c_str())) {}

TIconv::~TIconv() {
  if (Valid()) iconv_close(FHandle);
}
