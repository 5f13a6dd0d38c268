#pragma once
// A compiled regular expression (8-bit, UTF mode, JIT where the platform has it). Matching is
// case-sensitive and allocation-free apart from the captured texts; match buffers are per thread.
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

class TRegex {
public:
  //! Raises Exception naming the expression, the compiler's message and its offset.
  explicit TRegex(const std::string& Pattern);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;
  TRegex(TRegex&& Other) noexcept;
  TRegex& operator=(TRegex&&) = delete;

  const std::string& Pattern() const { return FPattern; }

  //! Whether Subject matches. Subject must be valid UTF-8 when Checked is true (the caller
  //! validated it); otherwise an invalid subject simply does not match.
  bool Matches(std::string_view Subject, bool Checked = false) const;
  //! Matches and returns the whole match in Groups[0] and capture n in Groups[n], up to the
  //! highest capture that took part (captures that did not take part are empty).
  bool Match(std::string_view Subject, std::vector<std::string>& Groups) const;
  //! Every non-overlapping match of the whole expression in Subject, in order.
  std::vector<std::string> FindAll(std::string_view Subject) const;

private:
  int Exec(std::string_view Subject, size_t Offset, bool Checked) const;

  std::string FPattern;
  pcre2_real_code_8* FCode = nullptr;
};

//! Whether S is well-formed UTF-8.
bool IsValidUtf8(std::string_view S);
