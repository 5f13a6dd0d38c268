#pragma once
// The recent SQL files of the query window: files opened with "Open Sql File" and saved with
// "Save Sql", most recent first (not shown anywhere by this program).
#include "engine/session/RecentList.h"

class TSqlMruList : public TRecentList {
public:
  static constexpr const char* KEY = "Software\\Corvanti\\Tavrolin\\SqlFileList";
  TSqlMruList() : TRecentList(KEY) {}
};
