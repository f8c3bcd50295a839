// The controls' tests read the drawing log throughout, so it records for the whole run (it is
// off outside tests).
#include <gtest/gtest.h>

#include "platform/gui/GdiLog.h"

namespace {

struct TDrawLogOn : ::testing::Environment {
    void SetUp() override { was_ = SetDrawLogEnabled(true); }
    void TearDown() override { SetDrawLogEnabled(was_); }
    bool was_ = false;
};

const ::testing::Environment* const kDrawLogOn =
    ::testing::AddGlobalTestEnvironment(new TDrawLogOn);

}  // namespace
