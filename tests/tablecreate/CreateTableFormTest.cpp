#include "tablecreate/CreateTableForm.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/AppSettings.h"
#include "tablecreate/OracleTableCreator.h"

namespace {

class CreateTableFormTest : public ::testing::Test {
protected:
  void SetUp() override { TAppSettings::SetDefaultFieldType(""); }
  TOracleTableCreator Creator;
  TCreateTableForm Form{&Creator};
};

TEST_F(CreateTableFormTest, RowsFromDetectedTypes) {
  TStringList Proposed;
  for (const char* S : {"name=varchar2(255)", "name=number", "Orders.Order.Id=", "Unit Price ($)=number"})
    Proposed.Add(S);
  Form.SetFieldTypes(Proposed);
  ASSERT_EQ(Form.Columns.size(), 4u);
  EXPECT_EQ(Form.Columns[0].FieldName, "NAME");
  EXPECT_EQ(Form.Columns[1].FieldName, "NAME_2");
  EXPECT_EQ(Form.Columns[2].FieldName, "ORDER_ID");
  EXPECT_EQ(Form.Columns[2].DataType, "nvarchar2(255)");
  EXPECT_EQ(Form.Columns[3].FieldName, "UNIT_PRICE_");

  Form.SetFieldTypeMode("clob");
  for (const auto& Row : Form.Columns) EXPECT_EQ(Row.DataType, "clob");
  Form.SetFieldTypeMode(FIELD_TYPE_MODE_AUTO);
  EXPECT_EQ(Form.Columns[0].DataType, "varchar2(255)");
  EXPECT_EQ(Form.Columns[1].DataType, "number");
  EXPECT_EQ(Form.FieldTypeModes().Items(), (std::vector<std::string>{"Auto Detect", "nvarchar2(255)", "clob"}));
}

TEST_F(CreateTableFormTest, UntickingNotNullUnticksKey) {
  Form.Columns.push_back({"ID", "number", "", true, true, true});
  Form.SetNotNull(0, false);
  EXPECT_FALSE(Form.Columns[0].PrimaryKey);
  EXPECT_FALSE(Form.Columns[0].AutoIncrement);
}

struct TCheckCase {
  const char* Title;
  std::string TableName;
  std::vector<TCreateTableColumnRow> Columns;
  std::vector<TCreateTableIndexRow> Indexes;
  std::string Message;
  TCreateTableCheckPlace Place;
  int Row;
};

void PrintTo(const TCheckCase& C, std::ostream* Os) { *Os << C.Title; }

class CreateTableFormCheck : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(CreateTableFormCheck, FirstFailureIsReported) {
  TAppSettings::SetDefaultFieldType("");
  TOracleTableCreator Creator;
  TCreateTableForm Form(&Creator);
  Form.TableName = GetParam().TableName;
  Form.Columns = GetParam().Columns;
  Form.Indexes = GetParam().Indexes;
  TCreateTableCheck C = Form.Check();
  EXPECT_EQ(C.Message, GetParam().Message);
  EXPECT_EQ(C.Place, GetParam().Place);
  EXPECT_EQ(C.Row, GetParam().Row);
}

using P = TCreateTableCheckPlace;
const TCreateTableColumnRow ID{"ID", "number", ""};

INSTANTIATE_TEST_SUITE_P(
    Checks, CreateTableFormCheck,
    ::testing::Values(
        TCheckCase{"Ok", "T", {ID}, {{"IX", "ID"}}, "", P::cpNone, -1},
        TCheckCase{"NoTable", "  ", {ID}, {}, "Please input Table Name", P::cpTableName, -1},
        TCheckCase{"BadTable", "A(B", {ID}, {}, "Table Name can not contain char \" (  \".", P::cpTableName, -1},
        TCheckCase{"NoRows", "T", {}, {}, "No Field, Please add", P::cpColumns, -1},
        TCheckCase{"NoName", "T", {ID, {" ", "number", ""}}, {}, "Please input Field Name, Row: 2", P::cpColumns, 1},
        TCheckCase{"BadName", "T", {{"A B", "number", ""}}, {}, "Field Name can not contain char \"    \". Row: 1",
                   P::cpColumns, 0},
        TCheckCase{"NoType", "T", {{"A", "", ""}}, {}, "Please select Data Type, Row: 1", P::cpColumns, 0},
        TCheckCase{"LobKey", "T", {{"A", "clob", "", true, true}}, {}, "can not set primary key to data type clob",
                   P::cpColumns, 0},
        TCheckCase{"DupColumn", "T", {ID, ID}, {}, "Duplicate column name \"ID\" at row 1 and row 2", P::cpColumns, 1},
        TCheckCase{"NoIndexName", "T", {ID}, {{"", "ID"}}, "Please input Index Name, Row: 1", P::cpIndexes, 0},
        TCheckCase{"BadIndexName", "T", {ID}, {{"I-X", "ID"}}, "Index Name can not contain char \" -  \". Row: 1",
                   P::cpIndexes, 0},
        TCheckCase{"NoIndexColumns", "T", {ID}, {{"IX", " "}}, "Please input Columns, Row: 1", P::cpIndexes, 0},
        TCheckCase{"DupIndex", "T", {ID}, {{"IX", "ID"}, {"ix", "ID"}},
                   "Duplicate index name \"ix\" at row 1 and row 2", P::cpIndexes, 1}),
    [](const auto& Info) { return std::string(Info.param.Title); });

TEST_F(CreateTableFormTest, DescriptionFromRowsRoundTrips) {
  Form.Schema = "S";
  Form.TableName = " T ";
  Form.Columns = {{" ID ", " number ", "", true, true}, {"NAME", "varchar2(10)", " x "}};
  Form.Indexes = {{" IX ", "NAME", "UNIQUE"}};
  TTableInfo Info = Form.BuildTableInfo();
  EXPECT_EQ(Info.TableName, "T");
  EXPECT_EQ(Info.Fields.Items(), (std::vector<std::string>{"ID", "NAME"}));
  EXPECT_EQ(Info.FieldTypes.Values("ID"), "number");
  EXPECT_EQ(Info.DefaultValues.Values("NAME"), "x");
  EXPECT_EQ(Info.PrimaryKeys.Values("ID"), "-1");
  EXPECT_EQ(Info.Uniques.Values("IX"), "UNIQUE");

  TCreateTableForm Loaded(&Creator);
  Loaded.LoadTableInfo(Info);
  EXPECT_EQ(Loaded.Columns.size(), 2u);
  EXPECT_TRUE(Loaded.Columns[0].PrimaryKey);
  EXPECT_EQ(Loaded.Indexes.size(), 1u);
  EXPECT_EQ(Loaded.Indexes[0].IndexType, "UNIQUE");

  Creator.SetTableInfo(&Info);
  Creator.BuildSql();
  EXPECT_EQ(Creator.Sql(),
            "create table \"S\".\"T\" (\r\n\"ID\" number not null ,\r\n\"NAME\" varchar2(10) DEFAULT 'x'  not null ,\r\n"
            "CONSTRAINT pk_T PRIMARY KEY(\"ID\")\r\n)");
}

}  // namespace
