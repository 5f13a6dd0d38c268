#pragma once
// Registers the Oracle dictionary and date format parser with the class registry, so that the
// object factories find them by their unit-qualified names. Called once at start-up.
void RegisterOracleDictionaryClasses();
