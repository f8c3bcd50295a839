// Compound-file tests: a folder of the test's own for the files, and another tool (python3
// with olefile, libgsf's gsf) run on them as a check that does not share our reader.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/TestText.h"

// Runs a command line of the test's own and gives its standard output; a command that fails
// (a missing tool among them: the packages are part of the test set) fails the test.
std::string RunTool(const std::string& Cmd);

// The fixture: File(name) is a path in a fresh folder removed after the test.
class TCompoundFileTest : public ::testing::Test {
protected:
    std::string File(const char* Name) const { return dir_.File(Name); }
    TTempDir dir_;
};
