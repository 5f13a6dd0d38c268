#pragma once
// The wizard's part of the screenshot tour: every page of the wizard with real content, and the
// convert page after a run into the stand-in.
#include <QString>

class TDBObjectFactory;

//! Saves the wizard's screenshots into OutDir; Factory is the logged-on destination factory.
void WizardScreenshots(const QString& OutDir, TDBObjectFactory& Factory);
