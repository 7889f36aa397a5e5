#include "System/Device/Usb/ConfigfsStandIn.hpp"

#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        // The stand-in answers as configfs does (drivers/usb/gadget/configfs.c, f_hid.c), so that
        // the gadget tests meet the kernel's answers, errors included.
        class ConfigfsStandInTest : public ::testing::Test
        {
        protected:
            ConfigfsStandInTest() { fs::create_directories(m_folder.GetPath() + "/usb_gadget"); }

            std::vector<std::string> Names(const std::string& folder) const
            {
                std::vector<std::string> names;
                for (const auto& entry : fs::directory_iterator(folder))
                {
                    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
                }
                std::sort(names.begin(), names.end());
                return names;
            }

            TempFolder m_folder;
            std::string m_gadget = m_folder.GetPath() + "/usb_gadget/g";
        };

        TEST_F(ConfigfsStandInTest, FoldersComeWithTheirAttributesAndDefaultGroups)
        {
            ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
            EXPECT_EQ(Names(m_gadget), (std::vector<std::string>{"UDC", "bcdDevice", "bcdUSB", "configs/", "functions/",
                                                                 "idProduct", "idVendor", "strings/"}));
            EXPECT_EQ(ReadFile(m_gadget + "/UDC"), "\n") << "unbound";
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            EXPECT_EQ(Names(m_gadget + "/functions/hid.usb1"),
                      (std::vector<std::string>{"protocol", "report_desc", "report_length", "subclass"}));
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            EXPECT_EQ(Names(m_gadget + "/configs/c.1"), (std::vector<std::string>{"MaxPower", "strings/"}));
            EXPECT_EQ(MakeLikeConfigfs(m_gadget), EEXIST);
        }

        TEST_F(ConfigfsStandInTest, TheControllerAndLinkedFunctionsRefuseWrites)
        {
            ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            const std::string udc = m_gadget + "/UDC";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "\n"), ENODEV) << "unbinding an unbound gadget";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "dummy_udc.0"), 0);
            WriteFile(udc, "dummy_udc.0\n");
            EXPECT_EQ(RefuseLikeConfigfs(udc, "dummy_udc.0"), EBUSY) << "binding a bound gadget";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "\n"), 0);

            const std::string length = m_gadget + "/functions/hid.usb1/report_length";
            EXPECT_EQ(RefuseLikeConfigfs(length, "9"), 0);
            fs::create_symlink(m_gadget + "/functions/hid.usb1", m_gadget + "/configs/c.1/hid.usb1");
            EXPECT_EQ(RefuseLikeConfigfs(length, "9"), EBUSY) << "a function a configuration holds";
            EXPECT_EQ(RefuseLikeConfigfs(m_gadget + "/idVendor", "0x1d6b"), 0);
        }

        TEST_F(ConfigfsStandInTest, RemovalTakesAttributesButNotLinksOrFolders)
        {
            ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            fs::create_symlink(m_gadget + "/functions/hid.usb1", m_gadget + "/configs/c.1/hid.usb1");

            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/configs/c.1"), ENOTEMPTY) << "it holds a link";
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/functions"), EPERM) << "a default group";
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), ENOTEMPTY) << "its groups hold folders of their own";
            fs::remove(m_gadget + "/configs/c.1/hid.usb1");
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), 0);
            EXPECT_FALSE(fs::exists(m_gadget));
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), ENOENT);
        }
    }
}
