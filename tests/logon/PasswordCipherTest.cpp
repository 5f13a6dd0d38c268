#include "logon/PasswordCipher.h"

#include <gtest/gtest.h>

#include "logon/UserFoldersEnv.h"
#include "platform/AppSettings.h"
#include "text/Exception.h"

namespace {

constexpr const char* PHRASE = "20481";

struct TVector {
  const char* Plain;
  const char* Hex;
};

// Computed independently with the openssl command line: DES-ECB, key = first 8 upper-case hex
// digits of MD5("2\0" "0\0" "4"), plain text padded with NULs to 8 bytes.
const TVector VECTORS[] = {
    {"tiger", "6b37e198b8aa9369"},
    {"password", "55707ae5e861b6e4"},
    {"secret1", "a88243f8c390d713"},
};

TEST(PasswordCipher, KnownVectors) {
  for (const auto& V : VECTORS) {
    EXPECT_EQ(EncryptPassword(V.Plain, PHRASE), V.Hex) << V.Plain;
    EXPECT_EQ(DecryptPassword(V.Hex, PHRASE), V.Plain) << V.Hex;
  }
}

TEST(PasswordCipher, RoundTripAndLengths) {
  const std::string Cases[] = {"a", "12345678", "123456789", "with blank", "caf\xC3\xA9 \xC3\xBF", "Long pass phrase of 31 chars!!!"};
  for (const auto& P : Cases) {
    std::string Hex = EncryptPassword(P, PHRASE);
    size_t Chars = 0;
    for (unsigned char C : P) Chars += (C & 0xC0) != 0x80;
    EXPECT_EQ(Hex.size(), (Chars + 7) / 8 * 16) << P;
    EXPECT_EQ(DecryptPassword(Hex, PHRASE), P);
    // Upper-case digits read the same.
    std::string Upper = Hex;
    for (char& C : Upper) C = static_cast<char>(toupper(C));
    EXPECT_EQ(DecryptPassword(Upper, PHRASE), P);
  }
  EXPECT_EQ(EncryptPassword("", PHRASE), "");
  EXPECT_EQ(DecryptPassword("", PHRASE), "");
}

TEST(PasswordCipher, Errors) {
  EXPECT_THROW(
      {
        try {
          DecryptPassword("6b37e198b8aa93zz", PHRASE);
        } catch (const Exception& E) {
          EXPECT_EQ(E.Message(), "Error: not a Hex String");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(
      {
        try {
          EncryptPassword(std::string("abc\0", 4), PHRASE);
        } catch (const Exception& E) {
          EXPECT_EQ(E.Message(), "Error: the last char is NULL char.");
          throw;
        }
      },
      Exception);
  // A character that the stored form cannot keep is refused, not stored changed.
  EXPECT_THROW(EncryptPassword("\xE2\x82\xAC", PHRASE), EConvertError);
  // A last unpaired digit and a short remainder are ignored.
  EXPECT_EQ(DecryptPassword(std::string("6b37e198b8aa9369") + "5", PHRASE), "tiger");
  EXPECT_EQ(DecryptPassword(std::string("6b37e198b8aa9369") + "55707a", PHRASE), "tiger");
}

TEST(PasswordCipher, PassPhraseFromConfig) {
  // The default pass phrase is the built-in one; config.ini "Security"/"PassPhrase" replaces it.
  TAppSettings::Reset();
  EXPECT_EQ(EncryptPassword("tiger"), EncryptPassword("tiger", TAppSettings::DEFAULT_PASS_PHRASE));
  TAppSettings::WriteString("Security", "PassPhrase", "11111");
  TAppSettings::Reset();
  std::string Other = EncryptPassword("tiger");
  EXPECT_NE(Other, EncryptPassword("tiger", TAppSettings::DEFAULT_PASS_PHRASE));
  EXPECT_EQ(DecryptPassword(Other), "tiger");
  EXPECT_EQ(Other, EncryptPassword("tiger", "11111"));
  TAppSettings::WriteString("Security", "PassPhrase", "");
  TAppSettings::Reset();
}

}  // namespace
