#pragma once
// Reads date texts on the client in a date or timestamp column's own model, for the models made of
// numeric elements of fixed width (YYYY, MM, DD, HH24, MI, SS, and for a timestamp FF or
// FF1..FF9), separators and quoted text, each element once, a whole date. A date read here goes to
// the server in one exact canonical model (CANONICAL_DATE_MODEL, CANONICAL_TIMESTAMP_MODEL of the
// statement builder), which it reads without interpreting the column's model again. One reader per
// statement builder, one entry per field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNativeDateReader {
public:
  //! Fields fields, none read here.
  void Reset(size_t Fields);
  //! Field Index is read in Model (upper case and trimmed, as the server's conversion takes it) as
  //! a date, or with Timestamp as a timestamp; false, and the field not read here, when Model is not
  //! of the kind this reader reads.
  bool Set(size_t Index, const std::string& Model, bool Timestamp);
  //! Field Index is read here.
  bool Has(int Index) const { return Index >= 0 && Index < static_cast<int>(FSteps.size()) && !FSteps[Index].empty(); }
  //! Field Index is read here as a timestamp.
  bool Timestamp(int Index) const { return Has(Index) && FTimestamps[static_cast<size_t>(Index)]; }
  //! Reads Text in field Index's model, exactly: every element with its full digits (a fraction with
  //! 1 to its width of digits, at most 6 of them other than trailing zeros), every separator as
  //! written, a valid calendar date and time. On success Out is the date in the canonical date model
  //! ("2024-01-31 08:05:00"), or for a timestamp in the canonical timestamp model
  //! ("2024-01-31 08:05:00.250000000"), and the result true; otherwise Out is unchanged.
  bool Read(int Index, std::string_view Text, std::string& Out) const;

private:
  //! One step of a model: an element (Width digits into Field) or a separator.
  struct TStep {
    enum class TField : uint8_t { Separator, Year, Month, Day, Hour, Minute, Second, Fraction };
    TField Field = TField::Separator;
    char Separator = 0;
    int Width = 0;  //!< digits of an element; for Fraction the most digits (1 to Width are read)
  };
  //! A model whose elements stand at fixed places (all but a fraction at its end): read by checking
  //! each place and copying the digits to their places in the canonical text.
  struct TLayout {
    std::string Pattern;  //!< the fixed part, per place: the separator, or '\0' for a digit
    struct TCopy {
      uint8_t From, To;  //!< two places of an element, in the text and in the canonical text
    };
    std::vector<TCopy> Copies;
    //! The fixed part (eight places at least) checked eight places at a time, the last word
    //! overlapping the one before: at Offset, the bytes under SepMask equal SepValue, those under
    //! DigitMask are digits.
    struct TWord {
      uint8_t Offset;
      uint64_t SepMask, SepValue, DigitMask;
    };
    std::vector<TWord> Words;
    int FractionWidth = 0;  //!< after the fixed part, a fraction of 1 to this many digits (0: none)
    bool Fixed = false;     //!< false: the steps are followed one by one
  };
  //! Read's check of the canonical text Buf (year, month, day, time in range).
  static bool CanonicalDateValid(const char* Buf);
  //! The fixed layout of a model's steps (Fixed false when it has none).
  static TLayout LayOut(const std::vector<TStep>& Steps);

  std::vector<std::vector<TStep>> FSteps;  // per field; empty: not read here
  std::vector<TLayout> FLayouts;           // per field, beside FSteps
  std::vector<bool> FTimestamps;           // per field: read as a timestamp
};
