#pragma once
// Registers the classes of the Oracle destination that are created by name: the dialect, the table
// writer and the table destination options, together with the dictionary and the Oracle date
// format parser (RegisterOracleDictionaryClasses), and the Oracle logon option when the logon
// subsystem has not registered it. The application calls it once at start-up; tests call it
// before they create these objects.
void RegisterOracleDestClasses();
