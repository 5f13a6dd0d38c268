#pragma once
// Every test program that includes this runs in an isolated home folder of its own
// (TestSupport::TIsolatedHome), so that no test reads or writes the real user's settings, documents
// or crontab.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

inline ::testing::Environment* const GUserFoldersEnv =
    ::testing::AddGlobalTestEnvironment(new TestSupport::TIsolatedHomeEnvironment);
