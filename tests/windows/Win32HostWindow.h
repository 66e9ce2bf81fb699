#pragma once

#include "Win32Window.h"

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/gui/iplugview.h"

#include <chrono>

namespace kelto::vst3
{
/** A Windows host's plug-in window: a top-level Win32 window with a client area of the editor's
    size, which a view attaches to as its parent ("HWND"), and the frame through which the view asks
    to be resized. The host's message loop is pumpFor(): the plug-in's windows and timers live on it.
*/
class Win32HostWindow final
    : public Steinberg::U::ImplementsNonDestroyable<Steinberg::U::Directly<Steinberg::IPlugFrame>>
{
public:
    Win32HostWindow() : window (kelto::windows::test::makeHostWindow()) {}

    /** Destroys the window, then runs the message loop once more: a message left for a window or
        timer of a module already unloaded would be dispatched into freed code here.
    */
    ~Win32HostWindow()
    {
        if (window != nullptr)
            DestroyWindow (window);

        pumpFor (std::chrono::milliseconds (0));
    }

    bool isOpen() const noexcept { return window != nullptr; }
    HWND getHandle() const noexcept { return window; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view,
                                              Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;

        kelto::windows::test::fitClientArea (window, newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

    /** The host's message loop for the given time: every message of this thread dispatched, at
        least once.
    */
    static void pumpFor (std::chrono::milliseconds duration)
    {
        kelto::windows::test::pumpMessages ((DWORD) duration.count());
    }

private:
    HWND window = nullptr;

    Win32HostWindow (const Win32HostWindow&) = delete;
    Win32HostWindow& operator= (const Win32HostWindow&) = delete;
};

} // namespace kelto::vst3
