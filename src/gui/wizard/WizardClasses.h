#pragma once
// Registers the wizard's classes that the session object factory creates by name: pages, UI
// packages and controllers. Call once at start-up, after the core's classes.
void RegisterWizardClasses();
