#pragma once

#include "support/TestFixture.h"

// A test of windows: the core fixture, the settings store in the temporary folder, and one
// offscreen QApplication for the whole run, made before the first test.
class GuiTest : public CoreTest
{
protected:
    void SetUp() override;
};
