// The Windows VST3's editor as a Windows host shows it: the bundle loaded through the SDK's hosting
// classes, the view attached to a top-level window of ours ("HWND") with the host's frame, through
// which the view's requests to resize the window are honoured, the message loop run until it has
// drawn, the window's client area saved as a PNG, the view removed and everything let go; then
// the same again a few times, so that the module also survives open-close-release cycles.
// The host is one of three kinds (HostDpiMode.h): not DPI-aware, per-monitor DPI-aware passing
// no scale, or per-monitor DPI-aware passing the display's scale (later another) as the view's
// content scale, or passing a zoom of its own before the view is attached.
//   kelto_windows_vst3_editor <bundle> <picture.png> [cycles] [unaware|aware|host-scale|host-zoom]
// Fails when the view cannot be made or attached, when the size it reports (getSize, and what
// checkSizeConstraint gives back for another size) is not the editor's at the scale this host
// must see, when the host's window is not that size, or when the picture does not hold the whole
// editor at that scale.
#include "Vst3Host.h"

#include "HostDpiMode.h"
#include "Win32HostWindow.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace Steinberg;

namespace
{
using namespace kelto::windows::test;

/** One cycle: instance, view in a window of the host's, picture (when a path is given), view
    gone, instance released. Returns an empty string on success. */
std::string openEditor (const VST3::Hosting::PluginFactory& factory,
                        const VST3::UID& classID,
                        FUnknown* context,
                        DpiMode mode,
                        const std::string& picturePath)
{
    kelto::vst3::PluginInstance instance (factory, classID, context);

    if (! instance.getError().empty())
        return instance.getError();

    kelto::vst3::Win32HostWindow host;

    if (! host.isOpen())
        return "no host window";

    IPtr<IPlugView> view = owned (instance.getController().createView (Vst::ViewType::kEditor));

    if (view == nullptr)
        return "the controller made no editor view";

    if (view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
        return "the view does not take an HWND";

    if (view->setFrame (&host) != kResultOk)
        return "the view refused the host's frame";

    if (passesScale (mode))
    {
        FUnknownPtr<IPlugViewContentScaleSupport> scaleSupport (view);

        if (! scaleSupport
            || scaleSupport->setContentScaleFactor ((float) expectedScale (mode)) != kResultTrue)
            return "the view takes no content scale";
    }

    ViewRect size {};

    if (view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return "the view has no size";

    fitClientArea (host.getHandle(), size.getWidth(), size.getHeight());

    if (view->attached (host.getHandle(), kPlatformTypeHWND) != kResultOk)
        return "the view refused the host's window";

    host.pumpFor (std::chrono::milliseconds (picturePath.empty() ? 300 : 2500));
    std::string problem;

    // The size the view reports, also when a host offers another (it is given back the one that
    // is drawn), in the host's window and its picture at the scale.
    const auto checkAt = [&] (double scale, const std::string& path) -> std::string
    {
        ViewRect offered (0, 0, 800, 600);

        if (view->getSize (&size) != kResultOk)
            return "the attached view has no size";

        if (view->checkSizeConstraint (&offered) != kResultTrue || offered.getWidth() != size.getWidth()
            || offered.getHeight() != size.getHeight())
            return "checkSizeConstraint gives " + std::to_string (offered.getWidth()) + " x "
                   + std::to_string (offered.getHeight()) + ", not the size the view reports";

        return checkEditorInHost (
            "VST3", mode, host.getHandle(), size.getWidth(), size.getHeight(), scale, path);
    };

    if (! picturePath.empty())
    {
        problem = checkAt (expectedScale (mode), picturePath);

        // A later scale from the host applies, and stays over the window's DPI.
        if (problem.empty() && mode == DpiMode::hostScale)
        {
            FUnknownPtr<IPlugViewContentScaleSupport> scaleSupport (view);
            scaleSupport->setContentScaleFactor ((float) laterHostScale());
            host.pumpFor (std::chrono::milliseconds (1500));
            problem = checkAt (laterHostScale(), withSuffix (picturePath, "-later"));
        }
    }

    if (view->removed() != kResultOk)
        problem = "the view refused to be removed";

    view->setFrame (nullptr);
    view = nullptr;
    host.pumpFor (std::chrono::milliseconds (100));
    return problem;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return fail ("usage: kelto_windows_vst3_editor <bundle> <picture.png> [cycles] "
                     "[unaware|aware|host-scale|host-zoom]");

    const std::string bundle = argv[1], picture = argv[2];
    const int cycles = argc > 3 ? std::atoi (argv[3]) : 4;
    const auto mode = parseDpiMode (argc > 4 ? argv[4] : "unaware");

    if (! mode.has_value())
        return fail (std::string ("no such kind of host: ") + argv[4]);

    if (! becomeHost (*mode))
        return fail ("this system cannot make the process that kind of host");

    OleInitialize (nullptr);
    auto context = owned (new kelto::vst3::HostContext());
    std::string error;
    auto module = kelto::vst3::loadModule (bundle, error);

    if (module == nullptr)
        return fail ("the module did not load: " + error);

    const auto factory = module->getFactory();
    VST3::UID classID;
    bool found = false;

    for (const auto& info : factory.classInfos())
        if (info.category() == kVstAudioEffectClass)
        {
            classID = info.ID();
            found = true;
        }

    if (! found)
        return fail ("the factory has no audio effect class");

    factory.setHostContext (context);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto problem =
            openEditor (factory, classID, context, *mode, cycle == 0 ? picture : std::string());

        if (! problem.empty())
            return fail ("cycle " + std::to_string (cycle) + ": " + problem);
    }

    std::printf ("%d editor cycles, each opened into the host's window, closed and released\n", cycles);
    module = nullptr;
    OleUninitialize();
    return 0;
}
