// The session object factory's tables, its lookups and their error texts, and the class registry.
#include <gtest/gtest.h>

#include "EngineTestDoubles.h"
#include "engine/model/ConvertMiscOptions.h"
#include "engine/model/ConvertRowsSelectOptions.h"
#include "engine/model/ConvertTypeOptions.h"
#include "engine/session/RttiUtil.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "support/TestSupport.h"
#include "text/Exception.h"

namespace {

std::string ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& E) {
    return E.Message();
  }
  return "";
}

TEST(TSessionObjectFactoryTest, SessionFilesByExactExtension) {
  TXmlToDBSessionObjectFactory F;
  const std::pair<const char*, bool> Cases[] = {{"a.xif", true}, {"/d/b.xin", true}, {"A.XIF", false},
                                                {"a.Xin", false}, {"noext", false},   {"a.xif.bak", false}};
  for (const auto& [Name, Expected] : Cases) EXPECT_EQ(F.IsSessionFile(Name), Expected) << Name;
  EXPECT_EQ(F.ConvertTypeOfExtension(".xin"), "XmlSetToTable");
  EXPECT_EQ(F.ConvertTypeOfExtension(".txt"), "");
  EXPECT_EQ(F.GetSessionFileSetting("XmlToTable").Filter, "1 To 1 Xml Import Session (*.xif)|*.xif");
  EXPECT_EQ(F.GetSessionFileSetting("Nothing").SectionName, "");
}

class TTxtFactory : public TXmlToDBSessionObjectFactory {
public:
  TTxtFactory() { AddSourceTypeClass("SourceOptions", "Txt", "TxtSourceOptions"); }
};

TEST(TSessionObjectFactoryTest, TypeClassLookupAndItsErrors) {
  TTxtFactory F;
  EXPECT_EQ(F.GetSourceTypeClass("Xml", "SourceOptions"), "XmlSourceOptions");
  EXPECT_EQ(F.GetSourceTypeClass("Csv", "SourceOptions"), "TxtSourceOptions");
  EXPECT_EQ(F.GetSourceTypeClass("Tsv", "SourceOptions"), "TxtSourceOptions");
  EXPECT_EQ(F.GetDestTypeClass("Table", "DestController"), "TableDestController");
  EXPECT_EQ(ErrorOf([&] { F.GetSourceTypeClass("Json", "SourceOptions"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: Json/SourceOptions");
  EXPECT_EQ(ErrorOf([&] { F.GetSourceTypeClass("Xml", "NoRole"); }),
            "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: Xml/NoRole");
  EXPECT_EQ(ErrorOf([&] { F.GetDestTypeClass("Txt", "DestOptions"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Txt/DestOptions");
  EXPECT_EQ(ErrorOf([&] { F.GetDestTypeClass("Table", "FileExportOptions"); }),
            "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: Table/FileExportOptions");
}

TEST(TSessionObjectFactoryTest, ShapesAndTheirErrors) {
  TXmlToDBSessionObjectFactory F;
  auto Bad = TConvertTypeOptions::FromConvertType("XmlToTableSet");
  EXPECT_EQ(ErrorOf([&] { F.NewSourceSetOptions(*Bad); }),
            "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ConvertType: XmlToTableSet, "
            "SourceType: Xml, DestType: TableSet, SourceStoreType: ");
  EXPECT_EQ(F.NewItemMapController(*Bad), nullptr);
  EXPECT_EQ(ErrorOf([&] { F.NewDialog("Table", "Preview"); }), "Error ItemType/DlgType: Table/Preview");
  EXPECT_EQ(TConvertSessionObjectFactory::ItemWord("XmlSet"), "files");
  EXPECT_EQ(TConvertSessionObjectFactory::ItemWord("TableSet"), "tables");
  EXPECT_TRUE(TConvertSessionObjectFactory::IsFileType("Rdf"));
  EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType("Table"));
}

TEST(TRttiUtilTest, CreatesByQualifiedNameAndNamesWhatItCannotFind) {
  TRttiUtil::RegisterClass<TConvertTypeOptions>("UConvertTypeOptions.TConvertTypeOptions");
  EXPECT_EQ(TRttiUtil::QualifiedName("ConvertTypeOptions"), "UConvertTypeOptions.TConvertTypeOptions");
  auto Obj = TRttiUtil::CreateAs<TConvertTypeOptions>("uconverttypeoptions.tconverttypeoptions");
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->ClassName(), "TConvertTypeOptions");
  EXPECT_EQ(ErrorOf([] { TRttiUtil::CreateObject("UNope.TNope"); }), "Can not find class type: UNope.TNope");
  EXPECT_THROW(TRttiUtil::CreateAs<TDataWriter>("UConvertTypeOptions.TConvertTypeOptions", "TDataWriter"), Exception);
}

TEST(TConvertTypeOptionsTest, SplitShapesCompareAndDetectSections) {
  auto O = TConvertTypeOptions::FromConvertType("XmlSetToTable");
  EXPECT_EQ(O->SourceType, "XmlSet");
  EXPECT_EQ(O->DestType, "Table");
  EXPECT_TRUE(O->IsNToOne());
  EXPECT_EQ(TConvertTypeOptions::BaseType("XmlSet"), "Xml");
  auto Other = O->Clone();
  EXPECT_TRUE(O->SameAs(*Other));
  Other->ConvertType = "XmlSetTotable";
  EXPECT_FALSE(O->SameAs(*Other));
  TConvertTypeOptions Partial;
  Partial.ConvertType = "XmlToTable";
  EXPECT_EQ(Partial.Clone()->DestType, "Table");

  TestSupport::TTempDir Dir;
  const struct {
    const char* Text;
    const char* Section;
  } Cases[] = {{"[Convert]\nA=1\n[Load]\nB=2\n", "Load"},
               {"[X]\nV=see [EXPORT] here\n", "Export"},
               {"[unload]\n[import]\n", "Unload"},
               {"[Other]\n", ""}};
  for (const auto& C : Cases) {
    TestSupport::WriteFile(Dir.File("s.xif"), C.Text);
    EXPECT_EQ(TDataConvertModel::DetectSection(Dir.File("s.xif")), C.Section) << C.Text;
  }
  TestSupport::WriteFile(Dir.File("t.xif"), "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\n");
  EXPECT_NE(TConvertTypeOptions::FromFile(Dir.File("t.xif")), nullptr);
  TestSupport::WriteFile(Dir.File("u.xif"), "[Load]\nConvertType=XmlToTable\n");
  EXPECT_EQ(TConvertTypeOptions::FromFile(Dir.File("u.xif")), nullptr);
}

TEST(TConvertOptionsTest, RowSelectionAndErrorLimitKeys) {
  TestSupport::TTempDir Dir;
  const std::string F = Dir.File("s.xif");
  TestSupport::WriteFile(F, "[Load]\nLoadRowsType=part\nSkipRows=\nErrorsToAllow=0\n");
  TConvertRowsSelectOptions R;
  R.LoadFromFile(F, "Load");
  EXPECT_TRUE(R.IsPart());
  EXPECT_EQ(R.SkipRows, 0);
  TConvertMiscOptions M;
  M.LoadFromFile(F, "Load");
  EXPECT_EQ(M.ErrorsToAllow, 0);
  // A number that is not one fails the load (it used to read as 0).
  TestSupport::WriteFile(F, "[Load]\nLoadRowsType=part\nSkipRows=x\n");
  EXPECT_THROW(R.LoadFromFile(F, "Load"), EConvertError);
  TestSupport::WriteFile(F, "[Load]\n");
  M.LoadFromFile(F, "Load");
  EXPECT_EQ(M.ErrorsToAllow, 50);
  TConvertMiscOptions Fresh;
  EXPECT_EQ(Fresh.ErrorsToAllow, 0);
}

}  // namespace
