#include "Kelstow/Tools/Snipping/Application.hpp"

#include "Kelstow/Tools/Snipping/AnnotationFile.hpp"
#include "Kelstow/Tools/Snipping/ReturnCodeNames.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Display/DisplayInfo.hpp"
#include "System/Device/Mouse/Mouse.hpp"
#include "System/Log/Log.hpp"
#include "System/Threads/Sleep.hpp"
#include "System/Tools/ToolContext.hpp"
#include "System/Utilities/WideString.hpp"

#include <exception>
#include <optional>
#include <system_error>

ORVIA_LOG_CONTEXT(Pallwick);

// The snipping run: systems, the overlay over the active display, the snipping tool and the
// frame loop that lasts until Escape is released or a one-shot snip is taken.
namespace Orvia::Kelstow::Tools
{
    namespace Helpers
    {
    namespace
    {
        constexpr const char* s_windowName = "Orvia::Snipping";
        constexpr auto s_windowStyle = static_cast<System::Desktop::Window::Style>(3);
        constexpr const char* s_screenshotFolder = ".temp/Screenshots";
        constexpr const char* s_annotationFolder = ".temp/Annotations";
        // 30 frames per second.
        constexpr std::chrono::nanoseconds s_framePeriod{33333333};

        System::Tools::ToolContext MakeContext(System::Device::Display::DisplayID displayId)
        {
            System::Tools::ToolContext context;
            context.displayId = displayId;
            context.position = {};
            context.leftButton = true;
            context.pressed = true;
            context.key = System::Device::Keyboard::Key::Undefined;
            context.wheelDelta = 0.0f;
            return context;
        }
    }
    }

    void Application::RunSnipping()
    {
        ResetRunState();
        Graphics::Tools::SnippingTool::Config config;
        config.cropSnip = !m_annotate;
        config.window = nullptr;
        if (!m_file.empty() && !config.bitmap.LoadFromFile(m_file))
        {
            SetAndPrintReturnCode(s_returnCodeNameFailedToLoadFile);
            return;
        }
        if (!PrepareSystems())
        {
            SetAndPrintReturnCode(s_returnCodeNameFailedSystemInitialization);
            return;
        }
        if (!OpenOverlay())
        {
            return;
        }

        // Shown before the renderer starts: the server readies the mapped window while the
        // context is made, instead of the capture waiting for it. Nothing is drawn on it yet,
        // so the screen looks as before.
        std::optional<System::Desktop::Window::VisibilityLock> visibility(m_window->AcquireVisiblityLock());
        visibility->Show();
        if (!StartRenderer())
        {
            visibility.reset();
            CloseOverlay();
            return;
        }
        m_snippingTool.m_snipCallback = [this](Graphics::Tools::SnippingTool::Result& result) {
            return OnSnipCallback(result);
        };
        if (m_delay != 0)
        {
            visibility->Hide();
            System::Thread::Sleep(std::chrono::nanoseconds(static_cast<std::int64_t>(m_delay) * 1000000));
            visibility->Show();
        }
        System::Tools::ToolContext context = Helpers::MakeContext(m_displayId);
        context.type = System::Tools::ToolEventType::MouseMove;
        System::Device::Mouse::Mouse::GetCurrentPosition(context.position);
        // The tool captures the display here, while the overlay is shown: no window is hidden for it.
        m_snippingTool.Start(context, std::move(config), m_renderer);
        // A tool without a capture stays inactive and logs why: nothing could ever be snipped.
        const bool started = m_snippingTool.IsActive();
        if (started)
        {
            m_window->HideCursor();
            m_window->ToFront();
            RunFrameLoop();
        }

        m_renderer.Destroy(m_window->GetNativeHandle());
        if (started)
        {
            m_window->ShowCursor();
        }
        visibility.reset();
        m_window.reset();
        if (!started)
        {
            SetAndPrintReturnCode(s_returnCodeNameFailedToCaptureDisplay);
            return;
        }
        SetAndPrintReturnCode(m_selectionsSaved ? s_returnCodeNameSuccess : s_returnCodeNameFailedToSaveFile);
    }

    void Application::ResetRunState()
    {
        m_running = true;
        m_selectionsSaved = true;
        m_annotationFile.reset();
    }

    bool Application::PrepareSystems()
    {
        try
        {
            Initialize();
        }
        catch (const std::exception&)
        {
            return false;
        }
        if (m_displaySystem == nullptr)
        {
            return false;
        }

        if (!CreateOutputDirectory())
        {
            return false;
        }

        const System::Device::Display::DisplayCache& displays = *m_displaySystem;
        m_displayId = displays.GetActiveDisplay();
        if (m_displayId == System::Device::Display::NoDisplayID)
        {
            m_displayId = displays.GetDefaultDisplay();
        }
        if (displays.GetDisplayInfo(m_displayId) == nullptr)
        {
            ORVIA_LOG(Pallwick, Error, "No valid display info for valid display id ", m_displayId, ".");
            return false;
        }
        return true;
    }

    bool Application::CreateOutputDirectory()
    {
        // Without a user folder there is no default: a relative one would put the snips wherever
        // the program happened to be started.
        if (m_outDirectory.empty() && !m_configCache.m_userFolder.empty())
        {
            m_outDirectory = std::filesystem::path(System::Utilities::WideToUtf8(m_configCache.m_userFolder)) /
                             (m_annotate ? Helpers::s_annotationFolder : Helpers::s_screenshotFolder);
        }
        // Snips that could never be saved are not worth a run.
        std::error_code error;
        if (m_outDirectory.empty() || (std::filesystem::create_directories(m_outDirectory, error), error) ||
            !std::filesystem::is_directory(m_outDirectory, error))
        {
            ORVIA_LOG(Pallwick, Error, "Failed to create output directory: ", m_outDirectory);
            return false;
        }
        return true;
    }

    bool Application::OpenOverlay()
    {
        const System::Device::Display::DisplayInfo& display = *m_displaySystem->GetDisplayInfo(m_displayId);
        // One pixel above the display and one taller than it.
        const System::Math::Coordinate2 position{display.x, static_cast<std::int32_t>(display.y) - 1};
        const System::Math::Size2 size{display.width, static_cast<std::uint32_t>(display.height) + 1};
        m_window = std::make_unique<System::Desktop::Window>(this, Helpers::s_windowName, position, size,
                                                              Helpers::s_windowStyle);
        m_window->SetEventCallback([this](const System::Desktop::WindowEvent& event) { return OnWindowEvent(event); });
        if (!m_window->Create())
        {
            ORVIA_LOG(Pallwick, Error, "Failed to create snipping window.");
            CloseOverlay();
            SetAndPrintReturnCode(s_returnCodeNameFailedWindowCreation);
            return false;
        }
        return true;
    }

    bool Application::StartRenderer()
    {
        const System::Device::Display::DisplayInfo& display = *m_displaySystem->GetDisplayInfo(m_displayId);
        if (!m_renderer.Initialize(m_window->GetNativeHandle(), m_window->GetClassName()))
        {
            ORVIA_LOG(Pallwick, Error, "Failed to initialize renderer.");
            SetAndPrintReturnCode(s_returnCodeNameFailedRenderInitialization);
            return false;
        }
        // The display's size: the extra pixel row of the window stays outside the viewport.
        m_renderer.Resize(m_window->GetNativeHandle(), display.width, display.height);
        return true;
    }

    void Application::CloseOverlay()
    {
        // A renderer that failed half-way holds its context on the window; release it first.
        m_renderer.Graphics::OpenGl::GLContext::Destroy(m_window->GetNativeHandle());
        m_window.reset();
    }

    void Application::RunFrameLoop()
    {
        // A software renderer copies the whole frame to the server on every present, so frames
        // are drawn only when something on them changed; the others just keep the pace.
        m_redraw = true;
        System::Device::Display::DisplayCache& displays = *m_displaySystem;
        displays.AddOnRefreshedCallback(this, [this] { m_redraw = true; });
        while (m_running)
        {
            const auto start = std::chrono::steady_clock::now();
            m_window->Update();
            const bool popupChanged = m_popupText.TakeChange();
            if (m_redraw || popupChanged)
            {
                m_redraw = false;
                m_renderer.Render(m_window->GetNativeHandle());
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            System::Thread::Sleep(elapsed < Helpers::s_framePeriod ? Helpers::s_framePeriod - elapsed
                                                                    : std::chrono::nanoseconds(0));
            // The whole frame, sleep included, so that a popup lasts its time on the clock.
            m_popupText.Update(std::chrono::steady_clock::now() - start, m_renderer);
        }
        displays.RemoveOnRefreshedCallback(this);
    }

    bool Application::OnWindowEvent(const System::Desktop::WindowEvent& event)
    {
        System::Tools::ToolContext context = Helpers::MakeContext(m_displayId);
        switch (event.type)
        {
        case System::Desktop::WindowEventType::Key:
            context.type = System::Tools::ToolEventType::Key;
            context.pressed = event.pressed != 0;
            context.key = event.key;
            break;
        case System::Desktop::WindowEventType::PointerMove:
            context.type = System::Tools::ToolEventType::MouseMove;
            // Where the pointer is now, not where the event saw it.
            System::Device::Mouse::Mouse::GetCurrentPosition(context.position);
            break;
        case System::Desktop::WindowEventType::Wheel:
            // The pump reports a notch's press and its release: one notch is one step.
            if (event.pressed == 0)
            {
                return false;
            }
            context.type = System::Tools::ToolEventType::MouseWheel;
            context.wheelDelta = event.wheelDelta;
            break;
        case System::Desktop::WindowEventType::Button:
            context.type = System::Tools::ToolEventType::MouseButton;
            context.leftButton = event.button == 1;
            context.pressed = event.pressed != 0;
            break;
        case System::Desktop::WindowEventType::Paint:
            // Something uncovered the overlay: what it showed there is gone.
            m_redraw = true;
            return false;
        default:
            return false;
        }
        // A tool that is not running changes nothing on the overlay.
        m_redraw = m_redraw || m_snippingTool.IsActive();
        m_snippingTool.Update(context, m_renderer);
        if (context.type == System::Tools::ToolEventType::Key && !context.pressed &&
            context.key == System::Device::Keyboard::Key::Escape)
        {
            m_snippingTool.Stop(m_renderer);
            m_running = false;
        }
        return true;
    }

    bool Application::OnSnipCallback(Graphics::Tools::SnippingTool::Result& result)
    {
        if (m_annotate)
        {
            // The annotation file answers for every earlier selection too.
            m_selectionsSaved = SaveAnnotation(result);
        }
        else
        {
            const bool saved = SaveSnip(result);
            m_selectionsSaved = m_selectionsSaved && saved;
        }
        m_running = !m_oneShot;
        return !m_oneShot;
    }
}
