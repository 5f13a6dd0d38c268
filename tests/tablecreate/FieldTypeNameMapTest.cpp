#include "tablecreate/FieldTypeNameMap.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/AppSettings.h"

namespace {

struct TMapCase {
  const char* DBType;
  const char* FieldType;
  const char* Expected;
};

void PrintTo(const TMapCase& C, std::ostream* Os) { *Os << C.DBType << " " << C.FieldType; }

class FieldTypeNameMapTest : public ::testing::TestWithParam<TMapCase> {};

TEST_P(FieldTypeNameMapTest, MapsFieldTypeToColumnType) {
  TAppSettings::SetDefaultFieldType("");
  TFieldTypeNameMap Map;
  Map.SetDBType(GetParam().DBType);
  EXPECT_EQ(Map.MapFieldType(GetParam().FieldType), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FieldTypeNameMapTest,
    ::testing::Values(TMapCase{"Oracle", "ftInteger", "number"}, TMapCase{"Oracle", "ftLargeint", "number"},
                      TMapCase{"Oracle", "ftBytes", "blob"}, TMapCase{"Oracle", "ftBoolean", "number(1)"},
                      TMapCase{"Oracle", "ftString", "varchar2(255)"}, TMapCase{"Oracle", "ftDateTime", "date"},
                      TMapCase{"Oracle", "ftDate", "date"}, TMapCase{"Oracle", "ftTime", "date"},
                      TMapCase{"Oracle", "ftFloat", "number"}, TMapCase{"Oracle", "ftBlob", "blob"},
                      TMapCase{"Oracle", "ftWideString", "nvarchar2(255)"}, TMapCase{"Oracle", "ftMemo", "clob"},
                      TMapCase{"Oracle", "ftTimeStamp", "timestamp"},
                      // no row of its own: the "unknown" row
                      TMapCase{"Oracle", "ftWideMemo", "varchar2(255)"},
                      TMapCase{"oracle", "string", "varchar2(255)"},
                      TMapCase{"Access", "ftString", "text(255)"}, TMapCase{"SQL Server", "ftString", "varchar(255)"},
                      TMapCase{"MsSql", "ftGuid", "uniqueidentifier"}, TMapCase{"MySQL", "ftString", "varchar(255)"},
                      TMapCase{"DB2", "ftString", "varchar(255)"}, TMapCase{"PostgreSQL", "ftString", "varchar(255)"},
                      TMapCase{"SQLite", "ftString", "varchar(255)"}, TMapCase{"DBF", "ftString", "varchar(254)"},
                      // an unknown key selects no table
                      TMapCase{"Informix", "ftString", ""}, TMapCase{"Informix", "ftInteger", ""}));

TEST(FieldTypeNameMap, EveryTableHasEveryRow) {
  TFieldTypeNameMap Map;
  for (const char* Key : {"access", "mssql", "oracle", "mysql", "db2", "postgres", "sqlite", "dbf"}) {
    const TStringList* Table = Map.TableFor(Key);
    ASSERT_NE(Table, nullptr) << Key;
    for (const char* Row : {"integer", "largeint", "bytes", "boolean", "string", "datetime", "date", "time", "float",
                            "blob", "widestring", "memo", "unknown", "timestamp"})
      EXPECT_FALSE(Table->Values(Row).empty()) << Key << " " << Row;
  }
}

TEST(FieldTypeNameMap, UnknownKeyKeepsPreviousSelection) {
  TAppSettings::SetDefaultFieldType("");
  TFieldTypeNameMap Map;
  Map.SetDBType("Oracle");
  Map.SetDBType("NoSuchDatabase");
  EXPECT_EQ(Map.MapFieldType("ftInteger"), "number");
}

TEST(FieldTypeNameMap, ConfiguredDefaultTypeServesOnlyStrings) {
  TAppSettings::SetDefaultFieldType("varchar2(4000)");
  TFieldTypeNameMap Map;
  Map.SetDBType("Oracle");
  EXPECT_EQ(Map.MapFieldType("ftString"), "varchar2(4000)");
  EXPECT_EQ(Map.MapFieldType("ftInteger"), "number");
  EXPECT_EQ(Map.MapFieldType("ftWideString"), "nvarchar2(255)");
  TAppSettings::SetDefaultFieldType("");
}

}  // namespace
