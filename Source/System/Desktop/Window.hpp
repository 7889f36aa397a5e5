#pragma once

#include "System/Desktop/NativeWindow.hpp"
#include "System/Desktop/WindowEvent.hpp"
#include "System/Device/Keyboard/Key.hpp"
#include "System/Math/Coordinate2.hpp"
#include "System/Math/Rectangle.hpp"
#include "System/Math/Size2.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Orvia::System::Desktop
{
    // The framework's top-level window: borderless and override-redirect, on a 32-bit
    // TrueColor visual so that it can be drawn with alpha. It lives through a small state
    // machine whose changes are compare-and-swaps: a change from an unexpected state is a
    // broken invariant and ends the process. Every X call goes through the application's
    // display connection; the window opens none of its own.
    class Window
    {
    public:
        enum class State : std::uint8_t
        {
            Undefined = 0,
            // The class name is set.
            Initialized = 1,
            // The X window is being created; a failed creation stays here.
            Creating = 2,
            // The X window exists, unmapped.
            Created = 3,
            // The X window is mapped.
            Visible = 4,
            // The next Update destroys the X window.
            Closing = 5,
            Closed = 6,
        };

        // Stored for the owner; the X window does not depend on it.
        enum class Style : std::uint8_t
        {
        };

        using EventCallback = std::function<bool(const WindowEvent&)>;

        // Holds the window's visibility mutex, so that its holder is the one party that shows
        // and hides the window through a lock. Movable: the moved-from lock holds nothing.
        class VisibilityLock
        {
        public:
            VisibilityLock(VisibilityLock&& other) noexcept;
            VisibilityLock& operator=(VisibilityLock&&) = delete;
            VisibilityLock(const VisibilityLock&) = delete;
            VisibilityLock& operator=(const VisibilityLock&) = delete;
            ~VisibilityLock() = default;

            bool IsVisible() const;
            // Maps a Created window; does nothing in any other state.
            void Show();
            // Does nothing on a Created window; unmaps it in any other state.
            void Hide();

        private:
            friend class Window;
            explicit VisibilityLock(Window& window);

            Window& m_window;
            std::unique_lock<std::mutex> m_lock;
        };

        // `name` must outlive the window: it is kept, not copied.
        Window(void* owner, const char* name, Math::Coordinate2 position, Math::Size2 size, Style style);
        virtual ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;

        // Sets the class name (kept, not copied) and moves Undefined to Initialized.
        void SetWindowClassName(const char* name);
        // The callback's result is not used.
        void SetEventCallback(EventCallback callback);

        // Creates the X window, unmapped. True when the window is Created; on failure the
        // window stays Creating and can only be destroyed.
        bool Create();
        // The per-frame step: pumps events while Created or Visible, destroys the X window
        // when Closing.
        void Update();
        void Close();
        void CloseWithError(const char* text);
        // Destroys the X window, if any; the state is left as it is.
        void Destroy();

        void Show();
        void Hide();
        // Blocks until the visibility mutex is free; a locking error throws std::system_error.
        VisibilityLock AcquireVisiblityLock();

        void ShowCursor();
        void HideCursor();
        // True lets pointer input fall through to whatever lies below the window.
        void PassthroughCursor(bool passthrough);
        // Has no effect on X11.
        void ExcludeFromCapture(bool exclude);
        // Raises the window and gives it the input focus.
        void ToFront();

        // The largest width or height the X protocol carries for a window: larger values reach
        // the server cut to their low 16 bits (65536 as zero, 70000 as 4464).
        static constexpr std::int64_t s_maxSide = 32767;

        // A width or height of zero or above `s_maxSide`, or one whose sum with the position
        // leaves the coordinates' range, is refused with a Warning: the window keeps its size.
        void SetSize(Math::Size2 size);
        void SetPosition(Math::Coordinate2 position);
        // Position (left, top), size (right - left, bottom - top). A rectangle without width or
        // height (right <= left, bottom <= top), or with one above `s_maxSide`, is refused with
        // a Warning: nothing changes.
        void SetRectangle(Math::Rectangle rectangle);

        // The address of the NativeWindow record; 0 while no X window exists.
        std::uint64_t GetNativeHandle() const;
        const NativeWindow* GetNative() const { return m_native.get(); }
        State GetState() const { return m_state.load(); }
        const char* GetClassName() const { return m_className; }
        const char* GetName() const { return m_name; }
        void* GetOwner() const { return m_owner; }
        Style GetStyle() const { return m_style; }
        Math::Size2 GetSize() const { return m_size; }
        Math::Coordinate2 GetPosition() const { return m_position; }
        // The text given to CloseWithError.
        const std::string& GetError() const { return m_error; }

    protected:
        // Key and paint events reach users through the event callback; of these hooks only
        // OnUpdate is called.
        virtual void OnKeyPress(Device::Keyboard::Key) {}
        virtual void OnKeyRelease(Device::Keyboard::Key) {}
        virtual bool OnCreation() { return true; }
        virtual void OnUpdate() {}
        virtual void OnPaint(unsigned long) {}
        virtual void OnPaintBackground(unsigned long) {}

    private:
        void ChangeState(State expected, State desired);

        bool InitializePlatform();
        bool CreatePlatform();
        void UpdatePlatform(State state);
        void ShowPlatform();
        void HidePlatform();
        void ShowCursorPlatform();
        void HideCursorPlatform();
        void PassthroughCursorPlatform(bool passthrough);
        void ExcludeFromCapturePlatform(bool exclude);
        void ToFrontPlatform();
        void DestroyPlatform();
        void SetSizePlatform();
        void SetPositionPlatform();
        void SetRectanglePlatform();

        std::unique_ptr<NativeWindow> m_native;
        void* m_owner;
        std::atomic<State> m_state{State::Undefined};
        EventCallback m_eventCallback;
        Style m_style;
        Math::Size2 m_size;
        Math::Coordinate2 m_position;
        const char* m_className = nullptr;
        const char* m_name;
        std::string m_error;
        std::mutex m_visibilityMutex;
    };
}
