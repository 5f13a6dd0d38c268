#pragma once
// Start-up registration of every class the program creates by name: each subsystem's
// Register...Classes function, called once by the program entry before the application object is
// made (never from static initialisers, which static libraries drop).
void RegisterAllClasses();
