#pragma once
// Registration of the XML source's classes that are created by name ("UXmlSourceOptions.TXmlSourceOptions",
// "UFolderChoiceOptions.TFolderChoiceOptions", "U1ItemSourceSetOptions.T1ItemSourceSetOptions",
// "UNItemSourceSetOptions.TNItemSourceSetOptions", "UXmlReader.TXmlReader"). Called once at start-up by the
// application and by tests that need it.
void RegisterSourceClasses();
