// Builds two application objects during static initialisation; the second one must fail.

#include "System/Runtime/Application.hpp"

namespace
{
    using Orvia::System::Runtime::Application;

    Application s_first(L"SecondApplicationProgram");
    Application s_second(L"SecondApplicationProgram");
}

int main()
{
    return 0;
}
