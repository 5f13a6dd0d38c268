#pragma once
// The destination table page and the field map: their page class ("SetTableDlg"), UI packages
// ("TableDestUIPackage", "FieldMapUIPackage") and controllers ("1ItemDestSetController",
// "TableDestController", "TableFieldMapController"), registered by name. Called by
// RegisterWizardClasses.
void RegisterDestPageClasses();
