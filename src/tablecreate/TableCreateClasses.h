#pragma once
// Registers the table creators with the class registry, so that the object factory finds them by
// their unit-qualified names ("UOracleTableCreator.TOracleTableCreator"). Called once at start-up.
void RegisterTableCreateClasses();
