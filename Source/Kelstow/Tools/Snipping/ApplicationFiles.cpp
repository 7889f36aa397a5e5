#include "Kelstow/Tools/Snipping/Application.hpp"

#include "Kelstow/Tools/Snipping/AnnotationFile.hpp"
#include "Kelstow/Tools/Snipping/MetaDocument.hpp"
#include "Kelstow/Tools/Snipping/MetaFile.hpp"
#include "System/FileSystem/Folder.hpp"
#include "System/FileSystem/ReplacementFile.hpp"
#include "System/GUID.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/Timestamp.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

ORVIA_LOG_CONTEXT(Pallwick);

// What a finished selection leaves in the output folder.
namespace Orvia::Kelstow::Tools
{
    namespace Helpers
    {
    namespace
    {
        constexpr std::chrono::nanoseconds s_popupDuration{1000000000};

        // The folder joined with the GUID's text, then `extension` appended as it is.
        std::filesystem::path MakeFilePath(const std::filesystem::path& folder, const System::GUID& id,
                                           std::string_view extension)
        {
            std::filesystem::path path = folder / id.ToString();
            path += extension;
            return path;
        }

        std::string MakeExtension(const char* fileType)
        {
            return std::string(".") + fileType;
        }

        // The path as the user should read it: a relative one from the current folder. When the
        // current folder cannot be named, the path as it is.
        std::string MakeDisplayPath(const std::filesystem::path& path)
        {
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(path, error);
            return error ? path.string() : absolute.string();
        }
    }
    }

    std::string Application::GetTimestampString(std::chrono::system_clock::time_point time)
    {
        return std::string(System::Log::Timestamp(time).GetText());
    }

    bool Application::SaveImage(const Multimedia::Bitmap& bitmap, int folder, const std::filesystem::path& path)
    {
        const std::string name = path.filename().string();
        bool saved = false;
        if (std::strcmp(m_fileType, "png") == 0)
        {
            saved = bitmap.SaveAsPngAt(folder, name);
        }
        else if (std::strcmp(m_fileType, "bmp") == 0)
        {
            saved = bitmap.SaveToFileAt(folder, name);
        }
        if (!saved)
        {
            ORVIA_LOG(Pallwick, Error, "Failed to save image file: ", path.c_str());
        }
        return saved;
    }

    bool Application::SaveSnip(Graphics::Tools::SnippingTool::Result& result)
    {
        if (result.snip == nullptr)
        {
            return true;
        }
        Multimedia::Bitmap& snip = *result.snip;
        const System::GUID id = System::GUID::Create();
        const std::filesystem::path imagePath =
            Helpers::MakeFilePath(m_outDirectory, id, Helpers::MakeExtension(m_fileType));
        if (result.points != nullptr && !m_keepMask)
        {
            snip.ClearPixel(*result.points, false);
        }
        // The metadata is written before the image and named right after it: a process that
        // ends during the save leaves the pair or nothing, but for the moment between the two
        // names, when it leaves the whole image alone.
        const std::filesystem::path jsonPath = Helpers::MakeFilePath(m_outDirectory, id, ".json");
        // Every step reaches its file by name in the folder held open, so that a folder whose
        // path is near PATH_MAX takes the pair as any other does. A folder that cannot be opened
        // fails each step, as a missing one does: the usual error line, nothing left.
        System::FileSystem::Folder folder;
        folder.OpenContaining(imagePath);
        System::FileSystem::ReplacementFile json;
        bool staged = false;
        try
        {
            const std::string text = Helpers::MakeSnipDocument(id, GetTimestampString(result.creationTime),
                                                               snip.GetWidth(), snip.GetHeight(), result.points);
            staged =
                Helpers::StageMetaFile(json, folder.GetDescriptor(), jsonPath.filename().string(), text, nullptr);
        }
        catch (...)
        {
        }
        if (!SaveImage(snip, folder.GetDescriptor(), imagePath))
        {
            return false;
        }
        if (!staged || !json.Commit())
        {
            ORVIA_LOG(Pallwick, Error, "Failed to save meta file: ", jsonPath);
            // An image without its metadata is no snip: the pair or nothing.
            folder.Remove(imagePath.filename().string());
            return false;
        }
        // Only a path that holds the snip is shown.
        ShowPopupText(Helpers::MakeDisplayPath(imagePath).c_str(), Helpers::s_popupDuration);
        return true;
    }

    bool Application::SaveAnnotation(Graphics::Tools::SnippingTool::Result& result)
    {
        // One image and one JSON file for the whole run.
        if (m_annotationFile == nullptr)
        {
            m_annotationFile = std::make_unique<AnnotationFile>();
        }
        return SaveAnnotation(result, *m_annotationFile);
    }

    bool Application::SaveAnnotation(Graphics::Tools::SnippingTool::Result& result, AnnotationFile& file)
    {
        if (result.capture == nullptr)
        {
            return file.IsComplete();
        }
        if (result.rectangle == nullptr)
        {
            ORVIA_LOG(Pallwick, Error, "Expected valid rectangle in parameter 'info'.");
            file.lostSelection = true;
            return false;
        }
        const Multimedia::Bitmap& capture = *result.capture;
        const std::filesystem::path jsonPath = Helpers::MakeFilePath(m_outDirectory, file.guid, ".json");
        // As for a snip, every step goes through the folder held open.
        System::FileSystem::Folder folder;
        folder.OpenContaining(jsonPath);
        // The capture is saved with the first entry; until that succeeds, every selection tries
        // again, and the selections before it are lost.
        if (file.annotations.empty())
        {
            const std::filesystem::path imagePath =
                Helpers::MakeFilePath(m_outDirectory, file.guid, Helpers::MakeExtension(m_fileType));
            if (!SaveImage(capture, folder.GetDescriptor(), imagePath))
            {
                file.lostSelection = true;
                return false;
            }
        }
        file.annotations.push_back({System::GUID::Create(), *result.rectangle});
        // An entry that cannot be written now stays in the list and goes out with the next one.
        bool saved = false;
        try
        {
            std::string text = Helpers::MakeAnnotationDocument(file.guid, GetTimestampString(result.creationTime),
                                                               capture.GetWidth(), capture.GetHeight(),
                                                               file.annotations);
            saved = Helpers::ReplaceMetaFile(folder.GetDescriptor(), jsonPath.filename().string(), text,
                                             file.written ? &*file.written : nullptr);
            if (saved)
            {
                file.written = std::move(text);
                file.writtenEntries = file.annotations.size();
            }
        }
        catch (...)
        {
        }
        if (!saved)
        {
            ORVIA_LOG(Pallwick, Error, "Failed to save meta file: ", jsonPath);
            return false;
        }
        // Only a file that holds the entry is shown.
        ShowPopupText(Helpers::MakeDisplayPath(jsonPath).c_str(), Helpers::s_popupDuration);
        return file.IsComplete();
    }
}
