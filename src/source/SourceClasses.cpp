/*
 * Registers the five XML source classes with the run-time type utility, each under the qualified
 * name built from its class name without the T, so session code can create them by name.
 */
#include "source/SourceClasses.h"

#include "engine/session/RttiUtil.h"
#include "source/1ItemSourceSetOptions.h"
#include "source/FolderChoiceOptions.h"
#include "source/NItemSourceSetOptions.h"
#include "source/XmlReader.h"
#include "source/XmlSourceOptions.h"

void RegisterSourceClasses() {
  TRttiUtil::RegisterClass<TXmlSourceOptions>(TRttiUtil::QualifiedName("XmlSourceOptions"));
  TRttiUtil::RegisterClass<TFolderChoiceOptions>(TRttiUtil::QualifiedName("FolderChoiceOptions"));
  TRttiUtil::RegisterClass<T1ItemSourceSetOptions>(TRttiUtil::QualifiedName("1ItemSourceSetOptions"));
  TRttiUtil::RegisterClass<TNItemSourceSetOptions>(TRttiUtil::QualifiedName("NItemSourceSetOptions"));
  TRttiUtil::RegisterClass<TXmlReader>(TRttiUtil::QualifiedName("XmlReader"));
}
