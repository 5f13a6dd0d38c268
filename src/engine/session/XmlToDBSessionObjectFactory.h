#pragma once
// The session object factory of this product: ".xif" sessions load one XML file into a table,
// ".xin" sessions the XML files of a folder.
#include "engine/session/ConvertSessionObjectFactory.h"

class TXmlToDBSessionObjectFactory : public TConvertSessionObjectFactory {
public:
  TXmlToDBSessionObjectFactory() { Initialize(); }

  void RegisterExtensions() override;
  void RegisterSessionFileSettings() override;
  void RegisterFormClasses() override {}
  void RegisterTypeClasses() override;
  //! "TableFieldMapController" for DestType "Table", else the base's choice.
  std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& Options) override;
};
