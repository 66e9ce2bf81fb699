// An LV2 host of our own for the plug-in's UI, as small as a host can be: the bundle's binary
// opened with dlopen, the plug-in instantiated with what its Turtle file requires (urid:map,
// options with a maximum block length, bounded block length), and its UI put into an X window of
// the host's own with what the UI's Turtle file requires (ui:parent, instance-access, urid:map,
// the idle interface), then closed again.
//
// It installs no X error handler, as many hosts do not: Xlib's default one ends the process at
// the first X error. On an X server without a window manager (ctest gives it one) it must open
// and close the UI twice and exit 0.
//
// Usage: kelto_lv2_ui_host <bundle directory> <plug-in binary>

#include "tests/support/WindowPicture.h"
#include "tests/support/XErrorCounter.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

/** urid:map: every URI the plug-in asks for gets the next number. */
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, map };

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);

        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) (i + 1);

        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }
};

int fail (const char* what)
{
    std::fprintf (stderr, "lv2 ui host: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: kelto_lv2_ui_host <bundle directory> <plug-in binary>");

    const std::string bundle = std::string (argv[1]) + "/";

    // Xlib's default handler, whatever a library linked in may have set.
    XSetErrorHandler (nullptr);

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return fail ("cannot open the X display");

    // What the fault needs, before the plug-in is loaded.
    if (const auto problem = kelto::test::whyNotABareServer (display); ! problem.empty())
        return fail (problem.c_str());

    auto* library = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail (dlerror());

    using PluginEntry = const LV2_Descriptor* (*) (uint32_t);
    using UiEntry = const LV2UI_Descriptor* (*) (uint32_t);
    auto pluginEntry = reinterpret_cast<PluginEntry> (dlsym (library, "lv2_descriptor"));
    auto uiEntry = reinterpret_cast<UiEntry> (dlsym (library, "lv2ui_descriptor"));
    if (pluginEntry == nullptr || uiEntry == nullptr)
        return fail ("the binary exports no lv2_descriptor or lv2ui_descriptor");

    const auto* pluginDescriptor = pluginEntry (0);
    const auto* uiDescriptor = uiEntry (0);
    if (pluginDescriptor == nullptr || uiDescriptor == nullptr)
        return fail ("no plug-in or UI descriptor");

    UridMap urids;
    const int32_t maxBlock = 512;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.feature.map (urids.feature.handle, LV2_BUF_SIZE__maxBlockLength),
          sizeof (maxBlock),
          urids.feature.map (urids.feature.handle, LV2_ATOM__Int),
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* pluginFeatures[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* plugin = pluginDescriptor->instantiate (pluginDescriptor, 48000.0, bundle.c_str(), pluginFeatures);
    if (plugin == nullptr)
        return fail ("the plug-in would not instantiate");

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 720, 440, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (
        uiDescriptor->extension_data != nullptr ? uiDescriptor->extension_data (LV2_UI__idleInterface)
                                                : nullptr);
    if (idle == nullptr)
        return fail ("the UI offers no idle interface");

    // The host's main loop: the UI's idle call, and the host window's own events.
    auto runFor = [&] (LV2UI_Handle ui, std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;

        while (std::chrono::steady_clock::now() < end)
        {
            if (ui != nullptr)
                idle->idle (ui);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            std::this_thread::sleep_for (20ms);
        }
    };

    for (int opening = 1; opening <= 2; ++opening)
    {
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (window) };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, plugin };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* uiFeatures[] {
            &mapFeature, &parentFeature, &instanceFeature, &idleFeature, nullptr
        };

        LV2UI_Widget widget = nullptr;
        auto* ui = uiDescriptor->instantiate (
            uiDescriptor,
            pluginDescriptor->URI,
            bundle.c_str(),
            [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
            nullptr,
            &widget,
            uiFeatures);
        if (ui == nullptr || widget == nullptr)
            return fail ("the UI would not instantiate");

        // The plug-in's X connection is read here: an X error would end the process now.
        runFor (ui, 500ms);

        if (kelto::test::getChildWindows (display, window).size() != 1)
            return fail ("the UI is not embedded in the host window");

        uiDescriptor->cleanup (ui);
        runFor (nullptr, 200ms);
        XSync (display, False);

        if (! kelto::test::getChildWindows (display, window).empty())
            return fail ("the UI's window outlived it");

        std::printf ("opening %d: the UI opened in the host window and closed\n", opening);
    }

    pluginDescriptor->cleanup (plugin);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    // The library stays loaded, as hosts keep a scanned plug-in: unloading is not this test's subject.
    return 0;
}
