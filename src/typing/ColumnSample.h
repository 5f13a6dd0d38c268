#pragma once
// What the sampled values of one source column say about the column a new table should give it:
// whether every value reads as a number the way a load reads it (and then its digits in front of
// and behind the point), and the longest value.
#include <cstddef>
#include <string>
#include <vector>

class TNumberFormatParser;

struct TColumnSample {
  //! Non-empty values examined (an empty value becomes NULL and says nothing about the type).
  int Values = 0;
  //! Every examined value reads as a number by the load's rules; false when none was examined.
  bool AllNumbers = false;
  //! Some number came in exponent notation: digits are not known.
  bool Exponent = false;
  //! Most significant digits in front of the point, and most digits behind it.
  int IntegerDigits = 0;
  int Scale = 0;
  //! Longest value in bytes (UTF-8), blanks included.
  size_t LongestBytes = 0;
};

//! Examines Values as one number field of a load would read them (Parser: the locale's, not owned).
TColumnSample SampleColumn(const std::vector<std::string>& Values, const TNumberFormatParser& Parser);
