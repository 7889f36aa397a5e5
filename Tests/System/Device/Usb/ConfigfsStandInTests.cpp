#include "System/Device/Usb/ConfigfsStandIn.hpp"

#include "System/Device/Usb/HidOverUsbFiles.hpp"
#include "System/Device/Usb/HidOverUsbTestHost.hpp"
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
            ConfigfsStandInTest()
            {
                fs::create_directories(m_folder.GetPath() + "/sys/kernel/config/usb_gadget");
                fs::create_directories(m_folder.GetPath() + "/sys/class/udc/dummy_udc.0");
            }
            ~ConfigfsStandInTest() override { HidOverUsbTestHost::Reset(); }

            // A gadget with a configuration and a function, the function linked into it, bound.
            void MakeBoundGadget() const
            {
                ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
                ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
                ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
                ASSERT_EQ(LinkLikeConfigfs(m_function, m_link), 0);
                // A 0 answer only permits the bind; the binding takes effect with the next line,
                // stored with the line feed that UDC reads back with.
                ASSERT_EQ(RefuseLikeConfigfs(m_gadget + "/UDC", "dummy_udc.0"), 0);
                WriteFile(m_gadget + "/UDC", "dummy_udc.0\n");
            }

            // Sorted entry names, with a slash after folders, so that attribute files and default
            // groups can be told apart in a single comparison.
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
            // Declared after m_folder, so the temporary path exists when these are built; m_link
            // is the name under which configuration c.1 links the function.
            std::string m_gadget = m_folder.GetPath() + "/sys/kernel/config/usb_gadget/g";
            std::string m_function = m_gadget + "/functions/hid.usb1";
            std::string m_link = m_gadget + "/configs/c.1/hid.usb1";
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
            // Making an existing gadget again answers EEXIST, as mkdir(2) does.
            EXPECT_EQ(MakeLikeConfigfs(m_gadget), EEXIST);
        }

        TEST_F(ConfigfsStandInTest, TheControllerAndLinkedFunctionsRefuseWrites)
        {
            ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            const std::string udc = m_gadget + "/UDC";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "\n"), ENODEV) << "unbinding an unbound gadget";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "other_udc.0"), ENODEV) << "a controller that is not listed";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "dummy_udc.0"), 0);
            // Storing the binding is what turns the next bind into EBUSY, and lets the unbind
            // below pass.
            WriteFile(udc, "dummy_udc.0\n");
            EXPECT_EQ(RefuseLikeConfigfs(udc, "dummy_udc.0"), EBUSY) << "binding a bound gadget";
            EXPECT_EQ(RefuseLikeConfigfs(udc, "\n"), 0);

            const std::string length = m_gadget + "/functions/hid.usb1/report_length";
            EXPECT_EQ(RefuseLikeConfigfs(length, "9"), 0);
            fs::create_symlink(m_function, m_link);
            EXPECT_EQ(RefuseLikeConfigfs(length, "9"), EBUSY) << "a function a configuration holds";
            // The gadget's own attributes stay writable while a function is linked; only the
            // linked function's attributes are held.
            EXPECT_EQ(RefuseLikeConfigfs(m_gadget + "/idVendor", "0x1d6b"), 0);
        }

        TEST_F(ConfigfsStandInTest, RemovalTakesAttributesButNotLinksOrFolders)
        {
            ASSERT_EQ(MakeLikeConfigfs(m_gadget), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            ASSERT_EQ(MakeLikeConfigfs(m_gadget + "/functions/hid.usb1"), 0);
            fs::create_symlink(m_function, m_link);

            EXPECT_EQ(RemoveLikeConfigfs(m_function), EBUSY) << "a configuration links it";
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/configs/c.1"), ENOTEMPTY) << "it holds a link";
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/functions"), EPERM) << "a default group";
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), ENOTEMPTY) << "its groups hold folders of their own";
            // With the link gone, removal works from the inside out: the function, the
            // configuration, then the gadget, whose attribute files and default groups go with it.
            fs::remove(m_link);
            EXPECT_EQ(RemoveLikeConfigfs(m_function), 0);
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget + "/configs/c.1"), 0);
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), 0);
            EXPECT_FALSE(fs::exists(m_gadget));
            EXPECT_EQ(RemoveLikeConfigfs(m_gadget), ENOENT);
        }

        // A bound gadget takes no new link, and loses its binding with a link removed.
        TEST_F(ConfigfsStandInTest, ABoundGadgetTakesNoLinkAndIsUnboundByARemovedOne)
        {
            MakeBoundGadget();
            const std::string other = m_gadget + "/configs/c.1/hid.usb2";
            // The refused link must not be left behind, and the gadget must stay bound.
            EXPECT_EQ(LinkLikeConfigfs(m_function, other), EINVAL);
            EXPECT_FALSE(fs::exists(fs::symlink_status(other)));
            EXPECT_EQ(ReadFile(m_gadget + "/UDC"), "dummy_udc.0\n");

            // Removing the link unbinds, so UDC reads back as a bare line feed.
            EXPECT_EQ(UnlinkLikeConfigfs(m_link), 0);
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_link)));
            EXPECT_EQ(ReadFile(m_gadget + "/UDC"), "\n") << "unbound";
            // Unbound again, the same link is accepted; a second unlink of it answers ENOENT.
            EXPECT_EQ(LinkLikeConfigfs(m_function, m_link), 0);
            EXPECT_EQ(UnlinkLikeConfigfs(m_link), 0);
            EXPECT_EQ(UnlinkLikeConfigfs(m_link), ENOENT);
        }

        // configfs stores a value per write(2) call: an empty write, through the test host that
        // plays the kernel's part, leaves the binding.
        TEST_F(ConfigfsStandInTest, AnEmptyWriteStoresNothing)
        {
            MakeBoundGadget();
            UseConfigfsStandIn();
            // The empty write succeeds yet stores nothing, so the bound controller stays; the line
            // feed after it does unbind.
            EXPECT_TRUE(System::Device::Usb::Helpers::WriteAttribute(m_gadget, "UDC", ""));
            EXPECT_EQ(ReadFile(m_gadget + "/UDC"), "dummy_udc.0\n");
            EXPECT_TRUE(System::Device::Usb::Helpers::WriteAttribute(m_gadget, "UDC", "\n"));
            EXPECT_EQ(ReadFile(m_gadget + "/UDC"), "\n");
        }
    }
}
