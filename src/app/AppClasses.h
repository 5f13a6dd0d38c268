#pragma once
// Start-up registration of every class the program creates by name: each subsystem's
// Register...Classes function, called by the start-up services (app/AppServices.h) before the
// application object is made (never from static initialisers, which static libraries drop); tests
// that need only the classes call it themselves.
void RegisterAllClasses();
