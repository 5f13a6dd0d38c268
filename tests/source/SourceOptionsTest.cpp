// The XML source options against real session files and XML files: keys and defaults, selection by
// position and by name, the reader they hand out, the sample, comparison and display names.
#include <gtest/gtest.h>

#include "engine/session/RttiUtil.h"
#include "source/FilterDataReader.h"
#include "source/SourceClasses.h"
#include "source/XmlSourceOptions.h"
#include "support/TestSupport.h"
#include "text/Exception.h"
#include "text/TextUtil.h"
#include "textfile/MyIniFile.h"

using TestSupport::TTempDir;
using TestSupport::WriteFile;

namespace {

const char* ITEMS =
    "<shop><item id=\"1\"><name>pen</name><price>2</price></item>"
    "<item id=\"2\"><name>ink</name><price>5</price></item></shop>";

std::vector<std::string> Columns(TDataReader& R) {
  std::vector<std::string> Out;
  for (int I = 0; I < R.ColumnCount(); ++I) Out.push_back(R.ColumnName(I));
  return Out;
}

std::vector<std::string> FirstRow(TDataReader& R) {
  R.Open();
  R.GotoIndex(1);
  std::vector<std::string> Out;
  for (int I = 0; I < R.ColumnCount(); ++I) Out.push_back(R.FilteredValue(I));
  R.Close();
  return Out;
}

class SourceOptionsTest : public ::testing::Test {
protected:
  std::string Session(const std::string& Keys) {
    std::string F = Dir.File("s.xif");
    WriteFile(F, "[Load]\r\n" + Keys);
    return F;
  }
  std::string Xml(const std::string& Name, const std::string& Content) {
    std::string F = Dir.File(Name);
    WriteFile(F, Content);
    return F;
  }
  TTempDir Dir;
};

TEST_F(SourceOptionsTest, KeysAndDefaults) {
  std::string Data = Xml("items.xml", ITEMS);
  TXmlSourceOptions O;
  O.LoadFromFile(Session("DataFile=" + Data + "\r\nRecordTag=row\r\nColumns=1|3\r\nSelectedColumnNames=id|price\r\n"), "Load");
  EXPECT_EQ(O.SourceFile(), Data);
  EXPECT_EQ(O.DataItem(), "|row");
  EXPECT_EQ(O.Sublevel(), 1);
  EXPECT_EQ(O.RecordOn(), "");
  EXPECT_FALSE(O.MapColumns());
  EXPECT_EQ(O.Columns().Items(), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(O.SelectedColumnNameList().Items(), (std::vector<std::string>{"id", "price"}));
  EXPECT_EQ(O.ItemName(), "items");

  std::string Out = Dir.File("out.xif");
  O.SaveToFile(Out, "Load");
  TMyIniFile Ini(Out);
  EXPECT_EQ(Ini.ReadString("Load", "Columns", "?"), "1|3");
  EXPECT_EQ(Ini.ReadString("Load", "SelectedColumnNames", "?"), "id|price");
  EXPECT_EQ(Ini.ReadString("Load", "MapColumns", "?"), "0");
  EXPECT_EQ(Ini.ReadString("Load", "SourceFile", "?"), Data);
  EXPECT_EQ(Ini.ReadString("Load", "DataItem", "?"), "|row");
  EXPECT_EQ(Ini.ReadString("Load", "Sublevel", "?"), "1");
  // Left off, the attributes of elements with text stay out, and the key is not written at all.
  EXPECT_FALSE(O.TextAttributeColumns());
  EXPECT_EQ(Ini.ReadString("Load", "TextAttributeColumns", "?"), "?");

  TXmlSourceOptions Again;
  Again.LoadFromFile(Out, "Load");
  EXPECT_TRUE(Again.SameAs(O));
  Again.SetSublevel(2);
  EXPECT_FALSE(Again.SameAs(O));

  // Opted in, it is written, read back and counted as a change.
  TXmlSourceOptions WithAttributes;
  WithAttributes.LoadFromFile(Out, "Load");
  WithAttributes.SetTextAttributeColumns(true);
  EXPECT_FALSE(WithAttributes.SameAs(O));
  const std::string OutAttributes = Dir.File("attributes.xif");
  WithAttributes.SaveToFile(OutAttributes, "Load");
  EXPECT_EQ(TMyIniFile(OutAttributes).ReadString("Load", "TextAttributeColumns", "?"), "1");
  TXmlSourceOptions ReadBack;
  ReadBack.LoadFromFile(OutAttributes, "Load");
  EXPECT_TRUE(ReadBack.TextAttributeColumns());
  EXPECT_TRUE(ReadBack.SameAs(WithAttributes));
  // The reader a run reads with is told.
  ReadBack.ConfigureReader();
  EXPECT_TRUE(ReadBack.XmlReader().TextAttributeColumns());

  TXmlSourceOptions Bad;
  EXPECT_THROW(Bad.LoadFromFile(Session("Columns=1|x\r\n"), "Load"), EConvertError);
}

// A hand-edited session may hold position and name lists of different lengths. The names decide
// which columns a run reads (none when there are no positions: all columns are then taken), so saving
// writes them as loaded and the saved session loads back the same.
TEST_F(SourceOptionsTest, SavingKeepsNamesTheListsDisagreeOn) {
  struct TCase {
    const char* Columns;
    const char* Names;
  };
  for (const TCase& C : {TCase{"", "x"}, TCase{"1", "id|price"}, TCase{"1|2", "id"}, TCase{"2|1", "name|id"}}) {
    SCOPED_TRACE(std::string("Columns=") + C.Columns + " SelectedColumnNames=" + C.Names);
    TXmlSourceOptions O;
    O.LoadFromFile(Session(std::string("Columns=") + C.Columns + "\r\nSelectedColumnNames=" + C.Names + "\r\n"), "Load");
    std::string Out = Dir.File("out.xif");
    WriteFile(Out, "");
    O.SaveToFile(Out, "Load");
    TMyIniFile Ini(Out);
    EXPECT_EQ(Ini.ReadString("Load", "Columns", "?"), C.Columns);
    EXPECT_EQ(Ini.ReadString("Load", "SelectedColumnNames", "?"), C.Names);
    TXmlSourceOptions Again;
    Again.LoadFromFile(Out, "Load");
    EXPECT_TRUE(Again.SameAs(O));
  }
}

TEST_F(SourceOptionsTest, PrepareConvertSelectsAllAndSamples) {
  TXmlSourceOptions O;
  O.SetFileName(Xml("items.xml", ITEMS));
  O.SetDataItem("<shop>|<item>");
  O.PrepareConvert();
  EXPECT_EQ(O.OriginColumns().Items(), (std::vector<std::string>{"id", "name", "price"}));
  EXPECT_EQ(O.Columns().Items(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(O.GetSampleRows(), (TSampleRows{{"1", "pen", "2"}, {"2", "ink", "5"}}));
  EXPECT_EQ(O.DataReader(), O.Reader());
  EXPECT_EQ(O.SourceName(), "shop");
  EXPECT_EQ(O.GetTableStruct().FieldNames().Items(), (std::vector<std::string>{"id", "name", "price"}));
  EXPECT_EQ(O.GetDescription(), "DataConvertModel class TXmlSourceOptions\r\nSource:" + O.SourceFile());
}

TEST_F(SourceOptionsTest, SelectionByNameSurvivesReorderAndMissingColumns) {
  TXmlSourceOptions O;
  O.SetFileName(Xml("items.xml", ITEMS));
  O.SetDataItem("|item");
  O.SelectedColumnNameList().Add("price");
  O.SelectedColumnNameList().Add("gone");
  O.SelectedColumnNameList().Add("ID");
  for (const char* C : {"2", "1", "0"}) O.Columns().Add(C);  // positions as saved; the names decide
  O.PrepareConvert();
  TDataReader* R = O.DataReader();
  ASSERT_NE(R, O.Reader());
  EXPECT_EQ(Columns(*R), (std::vector<std::string>{"price", "", "id"}));
  EXPECT_EQ(FirstRow(*R), (std::vector<std::string>{"2", "", "1"}));
  EXPECT_EQ(O.Columns().Items(), (std::vector<std::string>{"2", "-1", "0"}));

  // A saved position beyond the source's columns drops the selection: all columns are taken.
  O.Columns().Clear();
  for (const char* C : {"2", "5"}) O.Columns().Add(C);
  O.PrepareConvert();
  EXPECT_EQ(O.DataReader(), O.Reader());
  EXPECT_EQ(O.SelectedColumnNameList().Items(), (std::vector<std::string>{"id", "name", "price"}));
}

// A folder load reads a file's columns and sample when it takes the file and again when it prepares
// its load: the second read answers for the file as it stands and the settings as they are.
TEST_F(SourceOptionsTest, ReadingAgainFollowsTheFileAndTheSettings) {
  const std::string File = Xml("again.xml", "<shop><item id=\"1\"><name>pen</name></item></shop>");
  TXmlSourceOptions O;
  O.SetFileName(File);
  O.SetDataItem("<shop>|<item>");
  O.ReadColumnsAndSample();
  const auto Check = [&](const std::vector<std::string>& Columns, const TSampleRow& Row) {
    O.PrepareConvert();
    EXPECT_EQ(O.OriginColumns().Items(), Columns);
    EXPECT_EQ(O.GetSampleRows(), TSampleRows{Row});
    EXPECT_EQ(Columns.size(), static_cast<size_t>(O.Reader()->ColumnCount()));
  };
  Check({"id", "name"}, {"1", "pen"});
  Check({"id", "name"}, {"1", "pen"});
  WriteFile(File, "<shop><item id=\"2\"><nick>ink</nick></item></shop>");  // same size
  Check({"id", "nick"}, {"2", "ink"});
  O.SetFileNameAsColumn(true);
  Check({"id", "nick", "FileName"}, {"2", "ink", "again.xml"});
  O.SetFileNameAsColumn(false);
  O.SetDataItem("<shop>|<item>|<nick>");
  Check({"nick"}, {"ink"});
}

TEST_F(SourceOptionsTest, FileNameColumnIsInTheSample) {
  TXmlSourceOptions O;
  O.SetFileName(Xml("2020-01.xml", ITEMS));
  O.SetDataItem("|item");
  O.SetFileNameAsColumn(true);
  O.SetWithoutExt(true);
  O.PrepareConvert();
  EXPECT_EQ(O.OriginColumns().Items(), (std::vector<std::string>{"id", "name", "price", "FileName"}));
  EXPECT_EQ(O.GetSampleRows()[1], (TSampleRow{"2", "ink", "5", "2020-01"}));
}

TEST_F(SourceOptionsTest, MissingFileFailsInConfigure) {
  TXmlSourceOptions O;
  O.SetFileName(Dir.File("none.xml"));
  try {
    O.PrepareConvert();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Can not find file: " + Dir.File("none.xml"));
  }
}

TEST_F(SourceOptionsTest, NToNFallsBackToFirstChildOfRoot) {
  TXmlSourceOptions O;
  O.SetSetType(SET_TYPE_N_TO_N);
  O.SetFileName(Xml("other.xml", "<r><p><v>1</v></p><p><v>2</v></p></r>"));
  O.SetDataItem("<r>|<o>");  // names nothing here: the root alone yields no column at depth 1
  O.PrepareConvert();
  EXPECT_EQ(O.XmlReader().DataItem(), "<r>|<p>");
  EXPECT_EQ(O.OriginColumns().Items(), std::vector<std::string>{"v"});
  EXPECT_EQ(O.SourceName(), "r");

  O.SetDataItem("<r>|<nothere>|<o>");
  EXPECT_THROW(O.PrepareConvert(), Exception);
}

// A data item path whose step the file does not hold fails with the reader's list error, then the
// setting, its value (a long one shortened to its first bytes and its size) and the file; in both
// reading modes and both where a session is loaded and where a run prepares.
TEST_F(SourceOptionsTest, MissingPathStepNamesTheSettingAndTheFile) {
  const std::string File = Xml("items.xml", ITEMS);
  const std::string Long = "<shop>|<" + std::string(10 * 1024 * 1024, 'Q') + ">|<item>";
  const struct {
    std::string Path;
    std::string Named;
  } Cases[] = {{"<shop>|<nothere>|<item>", "<shop>|<nothere>|<item>"},
               {Long, Long.substr(0, TextUtil::MESSAGE_VALUE_BYTES) + "... (" + std::to_string(Long.size()) + " bytes)"}};
  for (const auto& C : Cases) {
    for (const bool Streaming : {true, false}) {
      for (const bool Loading : {true, false}) {
        SCOPED_TRACE(std::to_string(C.Path.size()) + (Streaming ? " streaming" : " document") +
                     (Loading ? ", loading" : ", preparing"));
        TXmlSourceOptions O;
        O.XmlReader().SetStreaming(Streaming);
        O.SetFileName(File);
        O.SetDataItem(C.Path);
        try {
          Loading ? O.AfterLoad() : O.PrepareConvert();
          FAIL() << "the path should be refused";
        } catch (const Exception& E) {
          EXPECT_EQ(E.Message(), "List index out of bounds (0): the data item path (\"DataItem\") \"" + C.Named +
                                     "\" names an element that file \"" + File + "\" does not hold");
        }
      }
    }
  }
}

//! Column names with "^" come from readers that number repeated names; XML names cannot hold "^".
class TOriginSettable : public TXmlSourceOptions {
public:
  void SetOrigin(const std::vector<std::string>& Names) {
    FOriginColumns.Clear();
    for (const auto& N : Names) FOriginColumns.Add(N);
  }
};

TEST(SourceOptionsCaret, IndexOfColumn) {
  struct TCase {
    std::vector<std::string> Origin;
    std::string Name;
    int Expected;
  } Cases[] = {{{"a^1", "b"}, "a", 0}, {{"a", "b"}, "b^2", 1}, {{"a", "b"}, "B", 1},
               {{"a"}, "c", -1},       {{"a"}, "c^1", -1},       {{"x", "a^1"}, "A", 1}};
  for (const auto& C : Cases) {
    TOriginSettable O;
    O.SetOrigin(C.Origin);
    EXPECT_EQ(O.IndexOfColumn(C.Name), C.Expected) << C.Name;
  }
}

TEST_F(SourceOptionsTest, DisplayNames) {
  struct TCase {
    const char* Path;
    const char* Name;
  } Cases[] = {{"<catalog>|<books>|<book>", "books"}, {"<catalog>|<book>", "catalog"}, {"<catalog>", "catalog"},
               {"<a>|<b>|<c>|<d>", "c"},              {"", ""}};
  for (const auto& C : Cases) EXPECT_EQ(TXmlSourceOptions::DataItemDisplayName(C.Path), C.Name) << C.Path;
}

TEST_F(SourceOptionsTest, SameAsOfFileSources) {
  TXmlSourceOptions A, B;
  A.SetFileName("/x/a.xml");
  B.SetFileName("/x/b.xml");
  EXPECT_FALSE(A.SameAs(B));
  A.SetSetType(SET_TYPE_N_TO_1);
  B.SetSetType(SET_TYPE_N_TO_1);
  EXPECT_TRUE(A.SameAs(B));  // in a set only the selection counts
  A.SetSetType(SET_TYPE_1_TO_1);
  B.SetSetType(SET_TYPE_1_TO_1);
  A.SetSourceUrl("http://h/x.xml");
  B.SetSourceUrl("http://h/x.xml");
  EXPECT_TRUE(A.SameAs(B));  // the same URL, whatever local file
  A.SetMapColumns(true);
  EXPECT_FALSE(A.SameAs(B));
  std::string V = "keep";
  A.GetParamValue("URL", V);
  EXPECT_EQ(V, "http://h/x.xml");
  A.GetParamValue("DataFile", V);
  EXPECT_EQ(V, "/x/a.xml");
  A.GetParamValue("other", V);
  EXPECT_EQ(V, "/x/a.xml");
  A.SetParamValue("Url", "http://h/y.xml");
  EXPECT_EQ(A.SourceUrl(), "http://h/y.xml");
  EXPECT_EQ(A.DisplayFileName(), "a.xml");
}

TEST(SourceClasses, CreatedByName) {
  RegisterSourceClasses();
  for (const char* Name : {"UXmlSourceOptions.TXmlSourceOptions", "UFolderChoiceOptions.TFolderChoiceOptions",
                           "U1ItemSourceSetOptions.T1ItemSourceSetOptions", "UNItemSourceSetOptions.TNItemSourceSetOptions",
                           "UXmlReader.TXmlReader"}) {
    std::unique_ptr<TObject> Obj = TRttiUtil::CreateObject(Name);
    ASSERT_NE(Obj, nullptr) << Name;
    EXPECT_EQ("U" + Obj->ClassName().substr(1) + "." + Obj->ClassName(), Name);
  }
}

}  // namespace
