/*
 * Checks how framework error codes and exceptions print themselves, using the exception alone
 * without throwing except in the last test. Each exception is built from a site (file, line,
 * function) and, for the detailed kinds, a number plus an error type's details; tests read back
 * its code, name, location and composed message. Compose turns the message into a string, and
 * ExceptionOf names the detailed exception for one error type.
 */
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <sstream>
#include <type_traits>

ORVIA_LOG_CONTEXT(System);

namespace
{
    using namespace Orvia::System::Error;
    using Orvia::System::GUID;

    // The code must pack into one 64-bit value, which the byte-copy test below relies on.
    static_assert(sizeof(ErrorCode) == 8);
    // Because Exception does not derive from std::exception, a catch of std::exception lets a
    // framework exception pass; the throw test below depends on that order of catch clauses.
    static_assert(!std::is_base_of_v<std::exception, Exception>);

    struct CodeCase
    {
        ErrorCode code;
        const char* text;

        friend void PrintTo(const CodeCase& value, std::ostream* os) { *os << value.text; }
    };

    class ErrorCodeTest : public testing::TestWithParam<CodeCase>
    {
    };

    TEST_P(ErrorCodeTest, PrintsCodeCategoryAndModuleAsOneHexNumber)
    {
        EXPECT_EQ(GetParam().code.ToString(), GetParam().text);
    }

    // The first field fills the low 16 bits, the second the next 16, the third the high 32: {11,
    // 502, 20} gives 0x000b, 0x01f6 and 0x00000014, printed as sixteen lowercase hex digits after
    // "0x".
    INSTANTIATE_TEST_SUITE_P(Codes, ErrorCodeTest,
                             testing::Values(CodeCase{{2, 2, 1}, "0x0000000100020002"},
                                             CodeCase{{2, 100, 2}, "0x0000000200640002"},
                                             CodeCase{{11, 502, 20}, "0x0000001401f6000b"},
                                             CodeCase{{3, 503, 30}, "0x0000001e01f70003"},
                                             CodeCase{{}, "0x0000000000000000"},
                                             CodeCase{{0xffff, 0xffff, 0xffffffff}, "0xffffffffffffffff"}),
        [](const testing::TestParamInfo<CodeCase>& info) { return "Case" + std::to_string(info.index); });

    TEST(ErrorCode, ValueIsTheEightBytesReadAsOneInteger)
    {
        const ErrorCode code{2, 100, 2};
        std::uint64_t bytes = 0;
        // Copying the raw bytes must give the same integer as GetValue, so the fields sit in
        // memory in the order that builds the value.
        std::memcpy(&bytes, &code, sizeof(bytes));
        EXPECT_EQ(bytes, code.GetValue());
        EXPECT_EQ(code.GetValue(), 0x0000000200640002ULL);
    }

    std::string Compose(const Exception& exception)
    {
        std::ostringstream stream;
        exception.ComposeMessage(stream);
        return stream.str();
    }

    template <typename ErrorType>
    using ExceptionOf = ExceptionWithDetails<ErrorDetails<const ErrorType>>;

    TEST(Exception, BaseHasNoCodeAndNoMessage)
    {
        // Everything up to and including "Source" is cut from the file name, leaving
        // "/System/A.cpp".
        const Exception exception("/x/Source/System/A.cpp", 12, "Main");
        EXPECT_EQ(exception.GetErrorCode().GetValue(), 0U);
        EXPECT_STREQ(exception.GetName(), "Orvia::Exception");
        EXPECT_EQ(Compose(exception), "No message provided.");
        EXPECT_STREQ(exception.GetFileName(), "/System/A.cpp");
        EXPECT_EQ(exception.GetLine(), 12U);
        EXPECT_STREQ(exception.GetFunctionName(), "Main");
        EXPECT_FALSE(exception.IsHandled());
    }

    TEST(Exception, MessageErrorsComposeTheirMessage)
    {
        // The fourth argument becomes the code's low 16 bits and the error type supplies the rest:
        // StartupError with 2 yields {2, 2, 1}, LogFileOpenError with 11 yields {11, 502, 20}.
        const ExceptionOf<StartupError> withMessage("f", 1, "Main", 2, {"Failed to initialize environment."});
        const ExceptionOf<LogFileOpenError> withoutMessage("f", 1, "Write", 11, {});
        EXPECT_EQ(Compose(withMessage), "Failed to initialize environment.");
        EXPECT_EQ(Compose(withoutMessage), "No message provided.");
        EXPECT_STREQ(withMessage.GetName(), "Orvia::Exception");
        EXPECT_EQ(withMessage.GetErrorCode().ToString(), "0x0000000100020002");
        EXPECT_EQ(withoutMessage.GetErrorCode().ToString(), "0x0000001401f6000b");
    }

    struct SystemErrorCase
    {
        const char* name;
        GUID guid;
        std::string lines;
    };

    TEST(Exception, SystemErrorsComposeNameAndGUIDLines)
    {
        const GUID guid{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
        const std::string guidLine = "\t\t GUID: " + guid.ToString() + "\n";
        const std::string nameLine = "\t\t System name: DisplayCache\n";
        // A null name drops the name line and a default GUID drops the GUID line, while GUID{0, 1}
        // still prints; with neither, only the heading line with its line feed remains.
        const SystemErrorCase cases[] = {
            {"DisplayCache", guid, nameLine + guidLine},
            {nullptr, guid, guidLine},
            {"DisplayCache", GUID{}, nameLine},
            {"DisplayCache", GUID{0, 1}, nameLine + "\t\t GUID: " + GUID{0, 1}.ToString() + "\n"},
            {nullptr, GUID{}, ""},
        };
        for (const SystemErrorCase& errorCase : cases)
        {
            SCOPED_TRACE(errorCase.lines);
            const ExceptionOf<SystemCreationError> creation("f", 1, "CreateAndInitialize", 2,
                                                            {errorCase.name, errorCase.guid});
            const ExceptionOf<SystemInitializationError> initialization("f", 1, "InitializeSystem", 2,
                                                                        {errorCase.name, errorCase.guid});
            EXPECT_EQ(Compose(creation), "Creation of system failed.\n" + errorCase.lines);
            EXPECT_EQ(Compose(initialization), "Initialization of system failed.\n" + errorCase.lines);
        }
        const ExceptionOf<SystemCreationError> creation("f", 1, "CreateAndInitialize", 2, {});
        const ExceptionOf<SystemInitializationError> initialization("f", 1, "InitializeSystem", 2, {});
        EXPECT_STREQ(creation.GetName(), "Orvia::SystemCreationException");
        EXPECT_STREQ(initialization.GetName(), "Orvia::SystemInitializationException");
        // Both system errors share the number 2 and the 0x0064 field; only the high field tells
        // creation (2) from initialization (3).
        EXPECT_EQ(creation.GetErrorCode().ToString(), "0x0000000200640002");
        EXPECT_EQ(initialization.GetErrorCode().ToString(), "0x0000000300640002");
    }

    TEST(Exception, ThrowSiteCarriesTheFilesModuleAndLocation)
    {
        // Three lines below is the ORVIA_THROW line, the line the exception must record.
        const unsigned line = __LINE__ + 3;
        try
        {
            ORVIA_THROW(ThreadManagementError, "Fatal inconsistency in thread management.");
        }
        catch (const std::exception&)
        {
            FAIL() << "A framework exception must not be a standard exception.";
        }
        catch (const Exception& exception)
        {
            EXPECT_EQ(exception.GetErrorCode().ToString(), "0x0000000101360002");
            EXPECT_EQ(Compose(exception), "Fatal inconsistency in thread management.");
            EXPECT_EQ(exception.GetLine(), line);
            // The throw happens inside the test's generated TestBody method, which is the function
            // name recorded at the site.
            EXPECT_STREQ(exception.GetFunctionName(), "TestBody");
            // This file lies outside any "Source" folder, so its path stays whole.
            EXPECT_STREQ(exception.GetFileName(), __FILE__);
            EXPECT_FALSE(exception.IsHandled());
        }
    }
}
