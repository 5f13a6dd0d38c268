#pragma once
// What kind of conversion a session is. ConvertType is SourceType + "To" + DestType; a type whose
// text contains "Set" stands for a set of items, which gives the shapes one-to-one (no "Set"),
// N-to-one (only the source is a set) and N-to-N (both are sets). The session object factory and
// the executor choose their classes by these shapes.
#include <memory>
#include <string>

#include "engine/model/DataConvertModel.h"

class TConvertTypeOptions : public TDataConvertModel {
public:
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;

  //! Writes "ConvertType", "SourceType", "DestType", "SourceStoreType" in this order.
  void Save(TMyIniFile& Ini, const std::string& Section) override;
  //! Reads the four keys (default "").
  void Load(const TMyIniFile& Ini, const std::string& Section) override;
  //! All four fields equal, compared case-sensitively.
  bool SameAs(const TDataConvertModel& Other) const override;

  //! A new object with ConvertType set and SourceType / DestType split at the first "To".
  static std::unique_ptr<TConvertTypeOptions> FromConvertType(const std::string& ConvertType);
  //! Loads from the session document's detected section; none when SourceType or DestType stays empty.
  static std::unique_ptr<TConvertTypeOptions> FromFile(const TMyIniFile& Ini);
  static std::unique_ptr<TConvertTypeOptions> FromFile(const std::string& FileName);
  //! A copy; an empty SourceType or DestType of the copy is filled by splitting ConvertType.
  std::unique_ptr<TConvertTypeOptions> Clone() const;
  //! "SourceStoreType" of the file's detected section.
  static std::string ReadSourceStoreType(const std::string& FileName);

  bool IsOneToOne() const;
  bool IsNToOne() const;
  bool IsNToN() const;
  //! "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
  std::string Describe() const;

  //! Splits a convert type at its first "To"; false when there is none.
  static bool SplitConvertType(const std::string& ConvertType, std::string& SourceType, std::string& DestType);
  //! True when Type stands for a set of items (contains "Set").
  static bool IsSetType(const std::string& Type);
  //! The text before "Set" ("XmlSet" gives "Xml"); Type itself when it holds no "Set".
  static std::string BaseType(const std::string& Type);

private:
  //! The session keys of this class in the order they are written: what Save, Load and SameAs do.
  static const std::vector<TIniKey<TConvertTypeOptions>>& Keys();
};
