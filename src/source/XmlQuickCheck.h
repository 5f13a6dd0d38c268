#pragma once
// The quick well-formedness check of an XML file (private to source/).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TXmlFileDecoder;

//! A fast scan of the plain XML most files are written in: elements and attributes with ASCII
//! names, text and attribute values in UTF-8 with the predefined entities and character references,
//! comments, CDATA sections, processing instructions and the XML declaration. It reads the text
//! the strict parser reads (through the same decoder) and answers WellFormed only for a text the
//! strict parser accepts as well; whatever it does not follow (a document type declaration, a name
//! outside ASCII, an error of any kind) it leaves Undecided, for the strict parser to judge and name.
//! It reports element starts and ends to a handler, which may stop it.
class TXmlQuickCheck {
public:
  enum class TVerdict { WellFormed, Undecided, Stopped };

  class THandler {
  public:
    virtual ~THandler() = default;
    //! An element starts (its attributes are checked, not reported); false stops the scan.
    virtual bool StartElement(std::string_view Name) = 0;
    //! The element started last ends; false stops the scan.
    virtual bool EndElement() = 0;
  };

  //! FileName is read through TXmlFileDecoder, as the strict parser reads it.
  explicit TXmlQuickCheck(const std::string& FileName);
  //! Text is UTF-8 (already decoded); it must outlive the check.
  explicit TXmlQuickCheck(std::string_view Text);
  TXmlQuickCheck(const TXmlQuickCheck&) = delete;
  TXmlQuickCheck& operator=(const TXmlQuickCheck&) = delete;
  ~TXmlQuickCheck();

  //! Scans the whole text once. Stop, when given, is looked at now and then: true ends the scan
  //! (Stopped), as does a handler answering false. A failure to read the file is Undecided.
  TVerdict Run(THandler& Handler, const std::atomic<bool>* Stop = nullptr);

  //! The number of record elements along a data item path as the strict scan counts them (the
  //! first child of each step's name, the root standing for the first step; RecordName children of
  //! the container), when the quick check finds the file well-formed and the path present; nothing
  //! when the strict parser must judge (or Stop ended the scan). Also, when given, is told every
  //! element event as well until it answers false to an end (which does not stop the count).
  static std::optional<int64_t> CountRecords(const std::string& FileName, const std::vector<std::string>& Steps,
                                             const std::string& RecordName, const std::atomic<bool>* Stop = nullptr,
                                             THandler* Also = nullptr);
  //! The same count over Text (UTF-8, as TXmlFileDecoder hands a file out).
  static std::optional<int64_t> CountRecords(std::string_view Text, const std::vector<std::string>& Steps,
                                             const std::string& RecordName, const std::atomic<bool>* Stop = nullptr,
                                             THandler* Also = nullptr);

  //! The largest markup (tag, comment, processing instruction, CDATA section) followed; a larger
  //! one is left to the strict parser.
  static constexpr size_t MAX_TOKEN_BYTES = 16 * 1024 * 1024;

  //! Whether the Length bytes at A and B are the same; names, short as a rule, are compared as two
  //! words that may overlap, without a call.
  static bool SameBytes(const char* A, const char* B, size_t Length) {
    return Length > 16 ? std::memcmp(A, B, Length) == 0 : SameShortBytes(A, B, Length);
  }
  //! SameBytes for at most 16 bytes.
  static bool SameShortBytes(const char* A, const char* B, size_t Length) {
    auto Same = [&](auto X) {
      auto Y = X;
      constexpr size_t W = sizeof(X);
      std::memcpy(&X, A, W);
      std::memcpy(&Y, B, W);
      if (X != Y) return false;
      std::memcpy(&X, A + Length - W, W);
      std::memcpy(&Y, B + Length - W, W);
      return X == Y;
    };
    if (Length >= 8) return Same(uint64_t{});
    if (Length >= 4) return Same(uint32_t{});
    if (Length >= 2) return Same(uint16_t{});
    return Length == 0 || *A == *B;
  }

private:
  enum class TStep { Ok, NeedMore, Bad, Stop };
  class TPathCount;

  TVerdict Scan(const std::atomic<bool>* Stop);
  //! CountRecords with this check.
  std::optional<int64_t> Count(const std::vector<std::string>& Steps, const std::string& RecordName,
                               const std::atomic<bool>* Stop, THandler* Also);
  //! An element starts, ends: told to the count and the handler; false stops the scan.
  bool Started(std::string_view Name);
  bool Ended();

  //! Makes room and reads more text behind what is left; false at the end or when full.
  bool More();
  TStep Markup();
  //! Text outside the root element.
  TStep Text();
  //! Text and markup inside the root element, up to its end (or a piece of markup cut by the
  //! buffer's end, an error, a stop).
  TStep Content();
  TStep StartTag();
  //! The rest of a start tag after its name (read, ASCII, followed by a byte within the text):
  //! attributes, the tag's end; the element is reported and opened.
  TStep OpenElement(size_t NameStart, size_t NameEnd);
  TStep EndTag();
  TStep Comment();
  TStep CData();
  TStep ProcessingInstruction();
  TStep Declaration(size_t NameEnd);
  //! Steps I over the character at Buf[I]: Bad when it is no XML character (or one left to the
  //! strict parser), NeedMore when its sequence is cut by the text's end.
  TStep NextChar(size_t& I) const;
  //! The rest of a CDATA section or processing instruction from I to past Close: bytes of the class
  //! Plain (PLAIN_SECTION or PLAIN_PI), other characters one by one; Close's first byte without the
  //! rest of Close is content.
  TStep SkipPast(size_t I, uint8_t Plain, std::string_view Close);
  //! A reference at Buf[I] ('&'): its end after ';' in End. NeedMore when cut by the text's end.
  TStep Reference(size_t I, size_t& End) const;

  //! Notes an attribute name of the tag being read; false when the tag has it already.
  bool NewAttribute(std::string_view Name);
  //! Puts an open element's name on the stack.
  void PushName(const char* Name, size_t Length);

  std::unique_ptr<TXmlFileDecoder> FDecoder;
  std::string_view FText;  // without a decoder: the whole text
  std::unique_ptr<char[]> FBuffer;
  size_t FBufferBytes = 0;
  const char* FBuf = nullptr;
  size_t FPos = 0;
  size_t FEnd = 0;
  uint64_t FConsumed = 0;  // bytes of the text before FBuf[0]
  bool FEof = false;
  THandler* FHandler = nullptr;
  // CountRecords' count, called without a virtual call; the handler along with it is told each
  // event first, and not listened to.
  TPathCount* FCount = nullptr;
  // Open elements: their names one after another, and where each starts.
  std::unique_ptr<char[]> FNames;
  size_t FNamesBytes = 0;
  size_t FNamesEnd = 0;
  std::vector<size_t> FNameStarts;
  bool FRootClosed = false;
  // The attribute names of the tag being read (in the buffer, which stays put while a tag is read):
  // the first FEW_ATTRIBUTES in a list, compared one by one; all of them in a set beyond that.
  static constexpr size_t FEW_ATTRIBUTES = 8;
  std::vector<std::string_view> FAttributes;
  std::unordered_set<std::string_view> FAttributeSet;
};
