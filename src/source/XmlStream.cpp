#include "source/XmlStream.h"

#include <algorithm>
#include <cstring>
#include <random>

// The system's expat is built with DTD support; its header declares the amplification limits only
// when told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include "source/XmlEncoding.h"
#include "text/Exception.h"

namespace {

//! UTF-8 bytes handed to the parser at a time.
constexpr int PARSE_CHUNK_BYTES = 256 * 1024;
//! Entity expansion may produce at most this many times the bytes of the document itself ...
constexpr float MAX_ENTITY_AMPLIFICATION = 100.0f;
//! ... once the expanded output has passed this many bytes.
constexpr unsigned long long ENTITY_AMPLIFICATION_THRESHOLD = 8ull * 1024 * 1024;

//! The secret that seeds the parsers' name hashing, drawn once per process. Left to itself the
//! parser draws one from the system for every document, a call per file of a folder; a secret the
//! documents cannot know guards the hash tables against crafted names just as well.
unsigned long HashSalt() {
  static const unsigned long Salt = [] {
    std::random_device Device;
    unsigned long Value = 0;
    while (Value == 0)  // 0 would mean none
      Value = static_cast<unsigned long>((static_cast<uint64_t>(Device()) << 32) ^ Device());
    return Value;
  }();
  return Salt;
}

}  // namespace

struct TXmlStreamParser::TState {
  XML_Parser Parser = nullptr;
  TXmlEventHandler* Handler = nullptr;
  bool Suspended = false;
  bool LastWasFinal = false;
  bool Finished = false;
  bool AnyElement = false;
  std::exception_ptr HandlerError;
  std::string Failure;  // an error found by our own checks, reported with the position
  size_t TextOffset = 0;
  std::string Head;     // the first bytes of the text, until the head is checked
  bool HeadChecked = false;

  ~TState() {
    if (Parser) XML_ParserFree(Parser);
  }

  static TState& Of(void* UserData) { return *static_cast<TState*>(UserData); }

  //! Runs a handler call; an exception stops the parser and is rethrown by Run.
  template <class TFn>
  void Guarded(TFn&& Fn) {
    if (HandlerError) return;
    try {
      Fn();
    } catch (...) {
      HandlerError = std::current_exception();
      XML_StopParser(Parser, XML_FALSE);
    }
  }

  static void XMLCALL OnStart(void* U, const XML_Char* Name, const XML_Char** Atts) {
    TState& S = Of(U);
    S.AnyElement = true;
    S.Guarded([&] { S.Handler->StartElement(Name, Atts); });
  }
  static void XMLCALL OnEnd(void* U, const XML_Char*) {
    TState& S = Of(U);
    S.Guarded([&] { S.Handler->EndElement(); });
  }
  static void XMLCALL OnText(void* U, const XML_Char* Data, int Len) {
    TState& S = Of(U);
    S.Guarded([&] { S.Handler->Text(Data, Len); });
  }
  //! An entity the parser did not expand: a general entity that is declared nowhere it may read.
  static void XMLCALL OnSkippedEntity(void* U, const XML_Char* Name, int IsParameterEntity) {
    if (IsParameterEntity) return;  // a parameter entity of the DTD: its declarations stay unknown
    TState& S = Of(U);
    if (S.Failure.empty()) S.Failure = std::string("undefined entity \"") + Name + "\"";
    XML_StopParser(S.Parser, XML_FALSE);
  }
  //! External entities are never read.
  static int XMLCALL OnExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
  }
};

TXmlStreamParser::TXmlStreamParser(const std::string& FileName, TXmlEventHandler& Handler)
    : FName(FileName), FDecoder(std::make_unique<TXmlFileDecoder>(FileName)) {
  Init(Handler);
}

TXmlStreamParser::TXmlStreamParser(std::string_view Text, const std::string& Name, TXmlEventHandler& Handler)
    : FName(Name), FText(Text) {
  Init(Handler);
}

TXmlStreamParser::~TXmlStreamParser() = default;

void TXmlStreamParser::Init(TXmlEventHandler& Handler) {
  FState = std::make_unique<TState>();
  // The text always reaches the parser as UTF-8: the encoding given here overrides the declaration.
  FState->Parser = XML_ParserCreate("UTF-8");
  if (!FState->Parser) throw Exception("Out of memory parsing \"" + FName + "\"");
  XML_Parser P = FState->Parser;
  FState->Handler = &Handler;
  XML_SetUserData(P, FState.get());
  XML_SetElementHandler(P, &TState::OnStart, &TState::OnEnd);
  XML_SetCharacterDataHandler(P, &TState::OnText);
  XML_SetSkippedEntityHandler(P, &TState::OnSkippedEntity);
  XML_SetExternalEntityRefHandler(P, &TState::OnExternalEntity);
  XML_SetParamEntityParsing(P, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetHashSalt(P, HashSalt());
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(P, MAX_ENTITY_AMPLIFICATION);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(P, ENTITY_AMPLIFICATION_THRESHOLD);
#endif
}

uint64_t TXmlStreamParser::BytesRead() const { return FDecoder ? FDecoder->BytesRead() : FState->TextOffset; }

uint64_t TXmlStreamParser::Offset() const {
  const XML_Index At = XML_GetCurrentByteIndex(FState->Parser);
  return At < 0 ? 0 : static_cast<uint64_t>(At);
}

void TXmlStreamParser::Pause() { XML_StopParser(FState->Parser, XML_TRUE); }

void TXmlStreamParser::SetTextEnabled(bool Value) {
  XML_SetCharacterDataHandler(FState->Parser, Value ? &TState::OnText : nullptr);
}

void TXmlStreamParser::RaiseParseError() {
  TState& S = *FState;
  S.Finished = true;
  if (S.HandlerError) std::rethrow_exception(S.HandlerError);
  XML_Error Code = XML_GetErrorCode(S.Parser);
  std::string Reason = !S.Failure.empty() ? S.Failure : XML_ErrorString(Code);
  std::string Where = " at line " + std::to_string(XML_GetCurrentLineNumber(S.Parser)) + ", column " +
                      std::to_string(XML_GetCurrentColumnNumber(S.Parser) + 1);
  if (Code == XML_ERROR_NO_ELEMENTS && !S.AnyElement)
    throw EXmlNoRootElement("Error parsing XML \"" + FName + "\": " + Reason + Where);
  throw Exception("Error parsing XML \"" + FName + "\": " + Reason + Where);
}

void TXmlStreamParser::CheckHead(const char* Data, size_t Size, bool Final) {
  // The decoder has taken the byte-order mark off; the parser would pass over one more at the
  // start of its text, but a document holds one at most.
  static constexpr std::string_view BOM = "\xEF\xBB\xBF";
  TState& S = *FState;
  S.Head.append(Data, std::min(Size, BOM.size() - S.Head.size()));
  if (S.Head.size() < BOM.size() && !Final) return;
  S.HeadChecked = true;
  if (S.Head == BOM) {
    S.Failure = "not well-formed (a second byte-order mark)";
    RaiseParseError();
  }
}

bool TXmlStreamParser::Run() {
  TState& S = *FState;
  if (S.Finished) return false;
  if (S.Suspended) {
    S.Suspended = false;
    XML_Status R = XML_ResumeParser(S.Parser);
    if (R == XML_STATUS_SUSPENDED) {
      S.Suspended = true;
      return true;
    }
    if (R == XML_STATUS_ERROR || S.HandlerError) RaiseParseError();
    if (S.LastWasFinal) {
      S.Finished = true;
      return false;
    }
  }
  // A small file is handed over whole: the parser's buffer is no larger than the file.
  const int Chunk = FDecoder ? static_cast<int>(std::min<size_t>(FDecoder->ReadChunkBytes(), PARSE_CHUNK_BYTES))
                             : PARSE_CHUNK_BYTES;
  for (;;) {
    void* Buffer = XML_GetBuffer(S.Parser, Chunk);
    if (!Buffer) RaiseParseError();
    size_t N;
    if (FDecoder) {
      N = FDecoder->Read(static_cast<char*>(Buffer), static_cast<size_t>(Chunk));
    } else {
      N = std::min<size_t>(PARSE_CHUNK_BYTES, FText.size() - S.TextOffset);
      std::memcpy(Buffer, FText.data() + S.TextOffset, N);
      S.TextOffset += N;
    }
    bool Final = N == 0;
    if (!S.HeadChecked) CheckHead(static_cast<const char*>(Buffer), N, Final);
    S.LastWasFinal = Final;
    XML_Status R = XML_ParseBuffer(S.Parser, static_cast<int>(N), Final);
    if (R == XML_STATUS_SUSPENDED) {
      S.Suspended = true;
      return true;
    }
    if (R == XML_STATUS_ERROR || S.HandlerError) RaiseParseError();
    if (Final) {
      S.Finished = true;
      return false;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TXmlTreeBuilder

void TXmlTreeBuilder::Begin(pugi::xml_node Parent) {
  FParent = Parent;
  FPending = true;
  FStack.clear();
  FText.clear();
}

void TXmlTreeBuilder::FlushText() {
  if (FText.empty()) return;
  // Blanks between tags make no node: an element's text is read only when it has no child
  // elements (then its text is one run, trimmed of such characters anyway).
  if (std::all_of(FText.begin(), FText.end(), [](char C) { return static_cast<unsigned char>(C) <= 32; })) {
    FText.clear();
    return;
  }
  FStack.back().append_child(pugi::node_pcdata).set_value(FText.c_str());
  FText.clear();
}

void TXmlTreeBuilder::StartElement(const char* Name, const char** Attributes) {
  pugi::xml_node Parent;
  if (FPending) {
    Parent = FParent;
    FPending = false;
  } else {
    FlushText();
    Parent = FStack.back();
  }
  pugi::xml_node E = Parent.append_child(pugi::node_element);
  E.set_name(Name);
  for (const char** A = Attributes; *A; A += 2) E.append_attribute(A[0]).set_value(A[1]);
  FStack.push_back(E);
}

bool TXmlTreeBuilder::EndElement() {
  FlushText();
  FStack.pop_back();
  return FStack.empty();
}

void TXmlTreeBuilder::Text(const char* Data, int Length) {
  if (!FStack.empty()) FText.append(Data, static_cast<size_t>(Length));
}
