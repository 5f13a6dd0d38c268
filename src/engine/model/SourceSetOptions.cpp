/*
 * Keeps the source type and set type the session factory passes in, and gets the matching source
 * options from that factory.
 */
#include "engine/model/SourceSetOptions.h"

#include "engine/session/ConvertSessionObjectFactory.h"

void TSourceSetOptions::Setup(TConvertSessionObjectFactory& Factory, const std::string& SourceType,
                              const std::string& SetType) {
  FSourceType = SourceType;
  FSetType = SetType;
  FSourceOptions = Factory.NewSourceOptions(SourceType);
}
