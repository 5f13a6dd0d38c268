#pragma once
// Streaming XML parsing. TXmlStreamParser reads a file (or a text in memory) piece by piece and
// reports elements and character data to a handler; a handler may pause it after any event and a
// later Run goes on from there, so callers can pull one record at a time in constant memory.
// TXmlTreeBuilder turns the events of one element into a small document tree.
//
// The parser is strict: every well-formedness error (a second root element, a mismatched or
// unclosed tag, a duplicate attribute, an invalid character reference such as "&#0;", an undefined
// entity, a truncated file) fails with the file name, line and column. Entities declared in the
// document's internal DTD subset are expanded, within the parser's limits on amplification; external
// entities and external DTDs are never read, and referring to an external entity is an error.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "text/Exception.h"

class TXmlFileDecoder;

//! The text holds no element at all (only a declaration, comments or nothing).
class EXmlNoRootElement : public Exception {
public:
  using Exception::Exception;
};

//! Receives the parser's events. A handler may throw: the exception leaves Run unchanged.
class TXmlEventHandler {
public:
  virtual ~TXmlEventHandler() = default;
  //! Attributes holds name, value, name, value, ..., nullptr; names are as written (prefixes kept).
  virtual void StartElement(const char* Name, const char** Attributes) = 0;
  virtual void EndElement() = 0;
  //! A piece of character data with references resolved and line breaks as "\n"; one text may
  //! arrive in several pieces. Only reported while text is enabled.
  virtual void Text(const char* Data, int Length) = 0;
};

class TXmlStreamParser {
public:
  //! Parses FileName (any encoding TXmlFileDecoder reads). Raises EInOutError when it cannot be opened.
  TXmlStreamParser(const std::string& FileName, TXmlEventHandler& Handler);
  //! Parses UTF-8 Text, which must outlive the parser; Name stands for the file in messages.
  TXmlStreamParser(std::string_view Text, const std::string& Name, TXmlEventHandler& Handler);
  TXmlStreamParser(const TXmlStreamParser&) = delete;
  TXmlStreamParser& operator=(const TXmlStreamParser&) = delete;
  ~TXmlStreamParser();

  //! Parses until a handler calls Pause (answers true) or the document ends (answers false). Raises
  //! Exception "Error parsing XML "<name>": <reason> at line L, column C" when the text is not
  //! well-formed (EXmlNoRootElement when it holds no element at all), and rethrows what a handler
  //! threw. After an error or the end, answers false.
  bool Run();
  //! From a handler: Run returns after the current event; the next Run continues after it.
  void Pause();
  //! Character data is reported only while enabled (default on); off makes skipping text cheap.
  void SetTextEnabled(bool Value);
  const std::string& Name() const { return FName; }
  //! Bytes of the file (or of the text in memory) read so far, a piece ahead of the parse.
  uint64_t BytesRead() const;
  //! Where the parse has got to: the offset in the UTF-8 text of the event reported last.
  uint64_t Offset() const;

private:
  struct TState;
  void Init(TXmlEventHandler& Handler);
  [[noreturn]] void RaiseParseError();
  //! Refuses a text that starts with a byte-order mark, given its bytes as they reach the parser.
  void CheckHead(const char* Data, size_t Size, bool Final);

  std::string FName;
  std::unique_ptr<TXmlFileDecoder> FDecoder;
  std::string_view FText;
  std::unique_ptr<TState> FState;
};

//! Builds the tree of one element from parser events: the element becomes the last child of the
//! node given to Begin; its text becomes one text child per run of character data between tags,
//! except runs of blanks and line breaks only.
class TXmlTreeBuilder {
public:
  void Begin(pugi::xml_node Parent);
  //! True between Begin and the end of the element begun.
  bool Building() const { return !FStack.empty() || FPending; }
  void StartElement(const char* Name, const char** Attributes);
  //! Answers true when the element begun has ended (the builder is then idle).
  bool EndElement();
  void Text(const char* Data, int Length);

private:
  void FlushText();

  pugi::xml_node FParent;
  bool FPending = false;  // Begin called, element not yet started
  std::vector<pugi::xml_node> FStack;
  std::string FText;
};
