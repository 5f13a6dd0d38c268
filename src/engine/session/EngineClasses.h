#pragma once
// Registration of the engine's classes that are created by name. Called once at start-up by the
// application (and by tests that need it); never from static initialisers.
void RegisterEngineClasses();
