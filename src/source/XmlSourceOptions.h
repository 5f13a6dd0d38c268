#pragma once
// The source options of an XML file: the data item path, the depth and the record-on path of the
// XML reader, which these options own.
#include <string>

#include "source/FileSourceOptions.h"
#include "source/XmlReader.h"
#include "source/XmlRepeatSurvey.h"

class TXmlSourceOptions : public TFileSourceOptions {
public:
  TXmlSourceOptions();

  //! Inherited keys, then "DataItem", "Sublevel", "RecordOn".
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Inherited keys, then "DataItem" (or "|" + "RecordTag"), "Sublevel" (default 1), "RecordOn";
  //! then the download, as the base class does, which replaces the file only with well-formed XML
  //! that holds records along the data item path.
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  bool SameAs(const TDataConvertModel& Other) const override;
  void CreateDataReader() override;
  //! Gives the reader its file and XML settings; in an N-to-N set a file whose saved path finds no
  //! column is read from its root's first kind of child element.
  void ConfigureReader() override;
  //! With the "^" rule: Name, else Name + "^1", else the text before the first "^".
  int IndexOfColumn(const std::string& Name) const override;
  //! As inherited; a data item path the file does not hold fails with the reader's list error
  //! followed by the setting, its value (shortened) and the file.
  void AfterLoad() override;
  void PrepareConvert() override;

  //! DataItem := Path; a non-empty Path also names the source (DataItemDisplayName).
  void SetDataItem(const std::string& Path);
  //! The element that holds the records: "<a>|<b>|<c>" gives "b", "<a>|<c>" and "<a>" give "a".
  static std::string DataItemDisplayName(const std::string& Path);
  //! The element of one record: the last step of Path ("<shop>|<orders>|<order>" gives "order");
  //! DataItemDisplayName for a path of one step.
  static std::string RecordElementName(const std::string& Path);

  const std::string& DataItem() const { return FDataItem; }
  //! Without Record On: the source warning names the child elements that repeat within records
  //! (only one occurrence is loaded) and how many records had them.
  void WarnAboutSource() override;
  //! The repeated child elements of the source's records (none with Record On set).
  TRepeatSurvey SurveyRepeats() const;

  int Sublevel() const { return FSublevel; }
  void SetSublevel(int Value) { FSublevel = Value; }
  const std::string& RecordOn() const { return FRecordOn; }
  void SetRecordOn(const std::string& Value) { FRecordOn = Value; }
  //! Session key "TextAttributeColumns": the attributes of elements that hold text are columns too
  //! (TXmlReader::SetTextAttributeColumns). Written only when set, so older sessions stay as they are.
  bool TextAttributeColumns() const { return FTextAttributeColumns; }
  void SetTextAttributeColumns(bool Value) { FTextAttributeColumns = Value; }
  TXmlReader& XmlReader() const { return *FXmlReader; }

protected:
  void CheckDownloadedFile(const std::string& FileName) const override;

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TXmlSourceOptions>>& Keys();
  //! Runs Step; a path the file does not hold fails as AfterLoad says.
  template <typename TStep>
  void NamingThePath(TStep Step);
  std::string FDataItem;
  int FSublevel = 1;
  std::string FRecordOn;
  bool FTextAttributeColumns = false;
  TXmlReader* FXmlReader = nullptr;  // the same object as FReader
};
