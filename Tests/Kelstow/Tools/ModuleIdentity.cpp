// Linked once with each program's own module source: the identity it answers must be the
// program's fixed ID and name, narrow and wide alike.
#include "Modules/Module.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(ModuleIdentity, AnswersTheProgramsIdAndName)
{
    const Orvia::Modules::IModule& module = Orvia::Module::s_instance;
    EXPECT_EQ(module.GetID(), ORVIA_EXPECTED_MODULE_ID);
    EXPECT_STREQ(module.GetName(), ORVIA_EXPECTED_MODULE_NAME);
    EXPECT_EQ(std::wstring(module.GetNameWide()), std::wstring(L"" ORVIA_EXPECTED_MODULE_NAME));
}
