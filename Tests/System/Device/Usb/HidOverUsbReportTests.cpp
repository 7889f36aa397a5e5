/*
 * Tests that HidOverUsb writes each report, led by its ID byte, to the device node of its
 * function. The fixture enables the gadget and puts three empty plain files where the kernel's
 * hidg nodes would be. The tests walk the writer's lifecycle: Initialize opens and empties the
 * nodes, SendReport appends to them, and Destroy or the destructor closes them. They also check
 * that nothing is written outside that window and that a node which fails to open undoes the nodes
 * opened before it. OpenCount counts this process's descriptors through the /proc/self/fd
 * symlinks. One test checks each function's report_length against its report descriptor.
 */
#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidDescriptorReader.hpp"
#include "System/Device/Usb/HidOverUsbFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        namespace fs = std::filesystem;

        // The gadget is enabled and the kernel made its three device nodes, here plain files.
        class ReportWriterTest : public HidOverUsbTest
        {
        protected:
            // Runs before every test body; a failed Enable is reported but the body still runs.
            ReportWriterTest()
            {
                EXPECT_TRUE(HidOverUsb::Enable());
                // Index 0 to 2 become hidg0 to hidg2, one node for each of the three functions.
                for (int index = 0; index < 3; ++index)
                {
                    WriteFile(Node(index), "");
                }
            }

            // For example, index 1 gives m_root + "/dev/hidg1"; OpenCount compares this exact
            // string.
            std::string Node(int index) const { return m_root + "/dev/hidg" + std::to_string(index); }
            std::string Written(int index) const { return ReadFile(Node(index)); }

            // How many descriptors of this process are open on the node.
            int OpenCount(int index) const
            {
                int count = 0;
                // Each fd entry is a symlink to the file that descriptor holds. The error_code
                // overload returns an empty path for a descriptor that vanished during the walk,
                // such as the iterator's own, so that entry counts as zero instead of throwing.
                for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
                {
                    std::error_code error;
                    count += fs::read_symlink(entry.path(), error) == fs::path(Node(index)) ? 1 : 0;
                }
                return count;
            }

            // Bytes count up from first and wrap through the uint8_t cast, so Report(3, 0xF0) is
            // F0 F1 F2.
            static std::vector<std::uint8_t> Report(std::size_t size, std::uint8_t first)
            {
                std::vector<std::uint8_t> report(size);
                for (std::size_t i = 0; i < size; ++i)
                {
                    report[i] = static_cast<std::uint8_t>(first + i);
                }
                return report;
            }

            // The expected content of a node after one SendReport: the ID byte, then the payload.
            static std::string WithId(std::uint8_t id, const std::vector<std::uint8_t>& report)
            {
                return std::string(1, static_cast<char>(id)) + std::string(report.begin(), report.end());
            }
        };

        TEST_F(ReportWriterTest, EachReportGoesBehindItsIdToTheNodeOfItsFunction)
        {
            // Stale content, so the next checks show that Initialize truncates the node.
            WriteFile(Node(1), "left over");
            HidOverUsb writer;
            EXPECT_FALSE(writer.IsInitialized());
            ASSERT_TRUE(writer.Initialize());
            EXPECT_TRUE(writer.IsInitialized());
            EXPECT_EQ(Written(1), "") << "opening empties the node";

            const auto keyboard = Report(8, 0x10);
            const auto mouse = Report(7, 0x20);
            const auto touch = Report(9, 0x30);
            // IDs 1, 2 and 3 land in hidg0, hidg1 and hidg2; the 8-byte keyboard report becomes 9
            // bytes with its ID.
            writer.SendReport(1, keyboard.data(), keyboard.size());
            writer.SendReport(2, mouse.data(), mouse.size());
            writer.SendReport(3, touch.data(), touch.size());
            EXPECT_EQ(Written(0), WithId(1, keyboard));
            EXPECT_EQ(Written(0).size(), 9u);
            EXPECT_EQ(Written(1), WithId(2, mouse));
            EXPECT_EQ(Written(2), WithId(3, touch));

            // Any other ID goes to the keyboard's node, and no size is checked.
            const auto odd = Report(3, 0xF0);
            // The node stays open, so these writes append after the keyboard report instead of
            // replacing it.
            writer.SendReport(0, odd.data(), odd.size());
            // A null pointer with size 0 still writes the single ID byte, which is WithId(254, {})
            // below.
            writer.SendReport(254, nullptr, 0);
            writer.SendReport(7, keyboard.data(), keyboard.size());
            EXPECT_EQ(Written(0), WithId(1, keyboard) + WithId(0, odd) + WithId(254, {}) + WithId(7, keyboard));
            EXPECT_EQ(Written(1), WithId(2, mouse));
            EXPECT_EQ(Written(2), WithId(3, touch));
        }

        TEST_F(ReportWriterTest, NothingIsWrittenBeforeInitializeOrAfterDestroy)
        {
            const auto report = Report(8, 1);
            // CaptureLog returns what the lambda logged; none of these calls may log anything.
            const std::string log = CaptureLog([&] {
                HidOverUsb writer;
                // Before Initialize this must neither write nor log.
                writer.SendReport(1, report.data(), report.size());
                // Destroy on a writer that was never initialized is a silent no-op.
                writer.Destroy();
                ASSERT_TRUE(writer.Initialize());
                writer.Destroy();
                EXPECT_FALSE(writer.IsInitialized());
                EXPECT_EQ(OpenCount(0), 0);
                // After Destroy, sending and destroying a second time are silent no-ops.
                writer.SendReport(1, report.data(), report.size());
                writer.Destroy();
            });
            EXPECT_EQ(log, "");
            EXPECT_EQ(Written(0), "");
        }

        TEST_F(ReportWriterTest, InitializeNeedsTheGadget)
        {
            // Without the gadget's configs folder, Initialize treats HID over USB as disabled and
            // opens no node.
            fs::remove_all(Gadget() + "/configs");
            HidOverUsb writer;
            const std::string log = CaptureLog([&] { EXPECT_FALSE(writer.Initialize()); });
            EXPECT_EQ(Messages(log), std::vector<std::string>{"Error: HID over USB is not enabled."});
            EXPECT_FALSE(writer.IsInitialized());
            EXPECT_EQ(OpenCount(0), 0);
        }

        TEST_F(ReportWriterTest, ANodeThatCannotBeOpenedFailsInitializeAndClosesTheOthers)
        {
            struct Case
            {
                const char* what;
                bool folder; // a folder in the node's place, else nothing at all
            };
            // Two ways in which node 1 cannot be opened while node 0, opened first, must be closed
            // again.
            for (const Case& entry : {Case{"a folder", true}, Case{"a missing node", false}})
            {
                SCOPED_TRACE(entry.what);
                // Clears node 1 whether it is the fixture's file or an earlier case's folder.
                fs::remove(Node(1));
                if (entry.folder)
                {
                    fs::create_directory(Node(1));
                }
                HidOverUsb writer;
                const std::string log = CaptureLog([&] { EXPECT_FALSE(writer.Initialize()); });
                EXPECT_EQ(Messages(log),
                          std::vector<std::string>{"Error: Failed to open hid gadget: '" + Node(1) + "'."});
                EXPECT_FALSE(writer.IsInitialized());
                EXPECT_EQ(OpenCount(0), 0) << "the node opened before is closed again";
                EXPECT_EQ(fs::exists(Node(1)), entry.folder) << "a node the kernel did not make is not made here";
                const auto report = Report(8, 1);
                writer.SendReport(1, report.data(), report.size());
                EXPECT_EQ(Written(0), "");
                // The folder is empty, so fs::remove deletes it before the next case.
                fs::remove(Node(1));
            }
        }

        TEST_F(ReportWriterTest, ARepeatedInitializeKeepsOneSetOfNodesOpen)
        {
            HidOverUsb writer;
            ASSERT_TRUE(writer.Initialize());
            // A second Initialize succeeds without opening another descriptor per node.
            ASSERT_TRUE(writer.Initialize());
            for (int index = 0; index < 3; ++index)
            {
                EXPECT_EQ(OpenCount(index), 1) << index;
            }

            // A failed one keeps the nodes it held, though the writer no longer counts as initialised.
            fs::remove(Node(2));
            EXPECT_FALSE(writer.Initialize());
            EXPECT_FALSE(writer.IsInitialized());
            EXPECT_EQ(OpenCount(0), 1);
            // Destroy still closes the nodes a failed Initialize left open.
            writer.Destroy();
            EXPECT_EQ(OpenCount(0), 0);
        }

        // The kernel's HID function cuts every write to its device node at report_length: the
        // whole input report behind its ID byte must fit, as a host reads the descriptor.
        TEST_F(HidOverUsbTest, EveryReportFitsTheReportLengthOfItsFunction)
        {
            // The base fixture does not set up the nodes, so this test enables the gadget and
            // makes them itself.
            ASSERT_TRUE(HidOverUsb::Enable());
            for (int index = 0; index < 3; ++index)
            {
                WriteFile(m_root + "/dev/hidg" + std::to_string(index), "");
            }
            HidOverUsb writer;
            ASSERT_TRUE(writer.Initialize());
            for (unsigned function = 1; function <= 3; ++function)
            {
                SCOPED_TRACE(function);
                const std::string folder = Gadget() + "/functions/hid.usb" + std::to_string(function);
                const std::string descriptor = ReadFile(folder + "/report_desc");
                const unsigned reportId = function; // the keyboard is report 1, the mouse 2, the touchscreen 3
                // InputReportBytes counts the payload of the input report with that ID;
                // report_length adds the ID byte. If the descriptor yields 8 bytes, report_length
                // must read "9".
                const unsigned bytes = InputReportBytes(
                    Descriptor(reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size()), reportId);
                EXPECT_EQ(ReadFile(folder + "/report_length"), std::to_string(bytes + 1));

                const std::vector<std::uint8_t> report(bytes, 0x7F);
                writer.SendReport(static_cast<std::uint8_t>(reportId), report.data(), report.size());
                // Function n writes to hidg(n-1), and the file must hold the full report plus its
                // ID byte.
                EXPECT_EQ(ReadFile(m_root + "/dev/hidg" + std::to_string(function - 1)).size(), bytes + 1);
            }
        }

        TEST_F(ReportWriterTest, DestroyingTheWriterClosesItsNodes)
        {
            {
                // The writer's destructor runs at the end of this block and must close all three
                // nodes.
                HidOverUsb writer;
                ASSERT_TRUE(writer.Initialize());
                EXPECT_EQ(OpenCount(2), 1);
            }
            for (int index = 0; index < 3; ++index)
            {
                EXPECT_EQ(OpenCount(index), 0) << index;
            }
        }
    }
}
