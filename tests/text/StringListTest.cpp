/*
 * Tests the name=value string list and the class name an object reports: lookup by name ignores
 * case and splits at the first "=", SetValue replaces an entry in place or appends one, and text
 * splits on CR LF, LF or a lone CR and is joined with CR LF.
 */
#include <gtest/gtest.h>

#include "text/StringList.h"

TEST(StringList, NameValueLookupIgnoresCase) {
  TStringList L;
  L.Add("OrderId=yyyy-mm-dd");
  L.Add("Name=x=y");
  L.Add("plain");
  EXPECT_EQ(L.Values("ORDERID"), "yyyy-mm-dd");
  EXPECT_EQ(L.Values("name"), "x=y");
  EXPECT_EQ(L.Values("missing"), "");
  EXPECT_EQ(L.IndexOfName("PLAIN"), 2);
  L.SetValue("orderid", "dd.mm.yyyy");
  EXPECT_EQ(L.Count(), 3);
  // The entry keeps its position but takes the name as SetValue was given it.
  EXPECT_EQ(L.Strings(0), "orderid=dd.mm.yyyy");
  L.SetValue("New", "1");
  EXPECT_EQ(L.Values("new"), "1");
  L.Delete(0);
  // "new" was appended at index 3; deleting entry 0 moves it to 2.
  EXPECT_EQ(L.IndexOfName("new"), 2);
}

TEST(StringList, TextSplitsOnAnyLineEnd) {
  TStringList L;
  L.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(L.Count(), 4);
  EXPECT_EQ(L.Strings(3), "d");
  EXPECT_EQ(L.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

#include "text/Object.h"

namespace {
class TSampleThing : public TObject {};
}  // namespace

TEST(Object, ClassNameIsTheDeclaredName) {
  TSampleThing T;
  const TObject& O = T;
  EXPECT_EQ(O.ClassName(), "TSampleThing");
}
