#pragma once

#include "Graphics/Renderer/Renderer.hpp"
#include "Graphics/Tools/SnippingTool.hpp"
#include "Graphics/Ui/PopupText.hpp"
#include "Multimedia/Bitmap.hpp"
#include "System/Desktop/Window.hpp"
#include "System/Device/Display/DisplayID.hpp"
#include "System/Runtime/Application.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Orvia::System::Processes
{
    class Parameters;
}

namespace Orvia::Kelstow::Tools
{
    struct AnnotationFile;

    // Pallwick, the snipping tool.
    class Application : public System::Runtime::Application
    {
    public:
        static Application s_instance;
        static constexpr std::string_view s_version = "0.3.0.0";

        Application();
        ~Application();

        void Main(const System::Runtime::ApplicationParameters& parameters) override;
        void OnPostSystemInitialization(System::Runtime::Application& sender,
                                        System::Runtime::PostSystemInitializationEvent& event) override;

        void DefineReturnCodes();
        // Makes the named code the exit code and prints its document.
        void SetAndPrintReturnCode(std::string_view name);

        // "YYYY-MM-DDTHH:MM:SS.fffffffZ" in UTC, as the snip and annotation files carry it.
        static std::string GetTimestampString(std::chrono::system_clock::time_point time);
        // Writes the bitmap in the format of m_fileType to `path`, reached by its last part in
        // `folder`, the path's folder held open; a failure is logged with the path.
        bool SaveImage(const Multimedia::Bitmap& bitmap, int folder, const std::filesystem::path& path);
        // Saves the cut-out selection and its metadata file, both named by a new GUID, and shows
        // the image's path. Both files or neither: false when the snip is not on disk.
        bool SaveSnip(Graphics::Tools::SnippingTool::Result& result);
        // Adds the selection to this run's annotation file, made by the run's first selection,
        // which also saves the capture. False while any selection of the run is not on disk.
        bool SaveAnnotation(Graphics::Tools::SnippingTool::Result& result);
        // The same with the given annotation file in place of the run's.
        bool SaveAnnotation(Graphics::Tools::SnippingTool::Result& result, AnnotationFile& file);
        // Shows the text centred near the bottom of the overlay for the duration.
        void ShowPopupText(const char* text, std::chrono::nanoseconds duration);

        // Hands an input event of the overlay to the snipping tool; false for any other event.
        bool OnWindowEvent(const System::Desktop::WindowEvent& event);
        // Saves a finished selection; true when the tool is to wait for the next one.
        bool OnSnipCallback(Graphics::Tools::SnippingTool::Result& result);
        // Forgets what an earlier run in this process left: the frame loop runs, no selection is
        // lost yet, and the next annotation goes to a new file.
        void ResetRunState();

        bool m_running = true;
        // Whether every finished selection of the run is on disk so far.
        bool m_selectionsSaved = true;
        // Something visible changed since the last drawn frame.
        bool m_redraw = true;
        bool m_oneShot = false;
        bool m_keepMask = false;
        bool m_annotate = false;
        // The run's annotation file, from its first selection in annotation mode.
        std::unique_ptr<AnnotationFile> m_annotationFile;
        std::uint32_t m_delay = 0;
        char m_fileType[4] = "png";
        std::filesystem::path m_outDirectory;
        std::filesystem::path m_file;
        System::Device::Display::DisplayID m_displayId = System::Device::Display::NoDisplayID;
        std::unique_ptr<System::Desktop::Window> m_window;
        Graphics::Renderer::Renderer m_renderer;
        Graphics::Ui::PopupText m_popupText;
        Graphics::Tools::SnippingTool m_snippingTool;

    private:
        static void DefineParameters(System::Processes::Parameters& parameters);
        void LoadConfiguration(const System::Processes::Parameters& parameters);
        // False when an option value cannot be used.
        bool StoreOptions(const System::Processes::Parameters& parameters);
        // From the stored options to the end of the frame loop; ends with a return code.
        void RunSnipping();
        // Creates the systems and the output folder and chooses the display; false when the
        // display cache, the output folder or the chosen display's information is missing.
        bool PrepareSystems();
        // Makes the output folder, the default one under the user folder unless one was given;
        // false, logged, when there is none or it cannot be made.
        bool CreateOutputDirectory();
        // Opens the overlay over the chosen display; false when it fails, with the return code set.
        bool OpenOverlay();
        // Readies the renderer on the overlay; false when it fails, with the return code set.
        bool StartRenderer();
        // Releases the renderer's context, if any, and the overlay window.
        void CloseOverlay();
        void RunFrameLoop();
    };
}
