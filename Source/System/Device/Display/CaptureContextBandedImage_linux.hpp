#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvia::System::Device::Display
{
    // An area of the root window grabbed over the socket in bands of rows, each band one
    // XGetImage of its own. libxcb and Xlib each hold a whole reply in memory, and a reply too
    // large to allocate ends the connection as if the display were lost: in bands no reply
    // needs the size of the whole area.
    class CaptureBandedImage
    {
    public:
        // The rows of an area `width` pixels wide that one band holds: at least one, and a
        // reply of at most about a mebibyte at any depth.
        static std::uint16_t GetRowsPerBand(std::uint16_t width);

        // Grabs the area in bands of `rowsPerBand` rows, the last one what remains. False when
        // the server refuses a band, or Xlib cannot take its reply; the bands grabbed are then let go.
        bool Grab(::Display* display, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                  std::uint16_t rowsPerBand);
        // The X error of the failed grab; 0 when Xlib gave up without one.
        unsigned char GetErrorCode() const { return m_errorCode; }
        // The bands, top to bottom.
        std::vector<const XImage*> GetBands() const;

    private:
        struct ImageDeleter
        {
            void operator()(XImage* image) const;
        };

        std::vector<std::unique_ptr<XImage, ImageDeleter>> m_bands;
        unsigned char m_errorCode = 0;
    };
}
