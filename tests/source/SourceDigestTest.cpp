// The SHA-256 of a source file's bytes, taken by the reader's Open in the pass that reads the whole
// file before the first row: whichever pass that is (the shared text of a small file, the quick
// check, the light count ahead of a deferred check, the strict scan), the digest is that of the
// file's bytes as they are on disk, whatever their encoding.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>
#include <string>

#include "source/FileDigest.h"
#include "source/XmlEncoding.h"
#include "source/XmlReader.h"
#include "support/TestSupport.h"

namespace {

//! The digest of Bytes by the library's one-call interface, as a reference.
std::string Reference(const std::string& Bytes) {
  unsigned char Md[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  EXPECT_EQ(EVP_Digest(Bytes.data(), Bytes.size(), Md, &Size, EVP_sha256(), nullptr), 1);
  std::string Hex;
  for (unsigned int I = 0; I < Size; ++I) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    Hex += DIGITS[Md[I] >> 4];
    Hex += DIGITS[Md[I] & 15];
  }
  return Hex;
}

//! Records of the form <item><ID>n</ID><NAME>...</NAME><TAG>t</TAG><TAG>u</TAG></item> until the
//! text holds at least Bytes bytes.
std::string Items(size_t Bytes, const std::string& Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
  std::string X = Head + "<items>\n";
  for (int I = 1; X.size() < Bytes; ++I)
    X += "<item><ID>" + std::to_string(I) + "</ID><NAME>name \xc3\xa4 " + std::to_string(I) +
         "</NAME><TAG>t</TAG><TAG>u</TAG></item>\n";
  return X + "</items>\n";
}

//! Text as UTF-16LE with a byte-order mark (ASCII and "ä" only).
std::string Utf16Le(const std::string& Utf8) {
  std::string Out = "\xff\xfe";
  for (size_t I = 0; I < Utf8.size(); ++I) {
    unsigned char C = static_cast<unsigned char>(Utf8[I]);
    if (C == 0xc3) {
      Out += static_cast<char>(0x80 | (static_cast<unsigned char>(Utf8[++I]) & 0x3f) | 0x40);
      Out += '\0';
      continue;
    }
    Out += static_cast<char>(C);
    Out += '\0';
  }
  return Out;
}

struct TDigestCase {
  const char* Name;
  std::function<std::string()> Bytes;
  const char* RecordOn;
  bool Deferred;
};

void PrintTo(const TDigestCase& C, std::ostream* Os) { *Os << C.Name; }

class SourceDigestTest : public testing::TestWithParam<TDigestCase> {};

TEST_P(SourceDigestTest, OpenDigestsTheFilesBytes) {
  const TDigestCase& Case = GetParam();
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("in.xml");
  const std::string Bytes = Case.Bytes();
  TestSupport::WriteFile(File, Bytes);
  TXmlReader R;
  R.SetFileName(File);
  R.SetDataItem("<items>|<item>");
  R.SetSublevel(1);
  R.SetRecordOn(Case.RecordOn);
  R.SetDeferredCheck(Case.Deferred);
  R.SetDigestWanted(true);
  R.Open();
  EXPECT_EQ(R.SourceDigest(), Reference(Bytes));
  R.AwaitCheck();
  EXPECT_GT(R.RowCount(), 0);
  R.Close();
  // The survey is kept for the unchanged file, its digest with it.
  R.Open();
  EXPECT_EQ(R.SourceDigest(), Reference(Bytes));
  R.Close();
}

// Past KEEP_TEXT_MAX_BYTES a file is no longer read once for all passes; past
// DEFERRED_CHECK_MIN_BYTES its check may run behind the reading.
constexpr size_t LARGE = 3 * 1024 * 1024 / 2;
const std::string DTD_HEAD = "<?xml version=\"1.0\"?>\n<!DOCTYPE items [<!ENTITY e \"entity\">]>\n";

INSTANTIATE_TEST_SUITE_P(
    Passes, SourceDigestTest,
    testing::Values(
        TDigestCase{"SmallFileReadOnce", [] { return Items(10000); }, "", false},
        TDigestCase{"LargeFileByTheQuickCheck", [] { return Items(LARGE); }, "", false},
        TDigestCase{"LargeFileDeferredCheck", [] { return Items(LARGE); }, "", true},
        // A document type declaration is left to the strict parser: counted lightly ahead of the
        // check behind the reading, or scanned strictly by the survey itself.
        TDigestCase{"UndecidedLightCount", [] { return Items(LARGE, DTD_HEAD); }, "", true},
        TDigestCase{"UndecidedStrictScan", [] { return Items(LARGE, DTD_HEAD); }, "", false},
        TDigestCase{"RecordOnStrictScan", [] { return Items(LARGE); }, "TAG", false},
        TDigestCase{"SmallUtf16", [] { return Utf16Le(Items(5000, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")); },
                    "", false},
        TDigestCase{"LargeUtf16", [] { return Utf16Le(Items(LARGE, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")); },
                    "", true},
        TDigestCase{"Utf8ByteOrderMark", [] { return "\xef\xbb\xbf" + Items(LARGE); }, "", false}),
    [](const testing::TestParamInfo<TDigestCase>& I) { return std::string(I.param.Name); });

TEST(SourceDigest, TakenOnlyWhenWantedAndRenewedForAChangedFile) {
  TestSupport::TTempDir Dir;
  const std::string File = Dir.File("in.xml");
  const std::string First = Items(LARGE);
  TestSupport::WriteFile(File, First);
  TXmlReader R;
  R.SetFileName(File);
  R.SetDataItem("<items>|<item>");
  R.Open();
  EXPECT_EQ(R.SourceDigest(), "") << "not wanted";
  R.Close();
  // A survey kept from an Open that did not want it is made again.
  R.SetDigestWanted(true);
  R.Open();
  EXPECT_EQ(R.SourceDigest(), Reference(First));
  R.Close();
  const std::string Second = Items(LARGE + 100);
  TestSupport::WriteFile(File, Second);
  R.Open();
  EXPECT_EQ(R.SourceDigest(), Reference(Second));
  R.Close();
}

TEST(SourceDigest, Sha256OfKnownTexts) {
  EXPECT_EQ(TSha256::Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(TSha256::Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TSha256 Pieces;
  Pieces.Add("a", 1);
  Pieces.Add("bc", 2);
  EXPECT_EQ(Pieces.HexDigest(), TSha256::Of("abc"));
}

}  // namespace
