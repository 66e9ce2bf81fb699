// The Windows VST3's editor as a Windows host shows it: the bundle loaded through the SDK's hosting
// classes, the view attached to a top-level window of ours ("HWND"), the message loop run until it
// has drawn, the window's client area saved as a PNG, the view removed and everything let go;
// then the same again a few times, so that the module also survives open-close-release cycles.
//   kelto_windows_vst3_editor <bundle> <picture.png> [cycles]
// Fails when the view cannot be made or attached, when its size is not the editor's, or when the
// picture is one flat colour (nothing drawn).
#include "Vst3Host.h"

#include "WindowsPicture.h"
#include "tests/support/EditorSize.h"

#include <cstdio>
#include <string>

using namespace Steinberg;

namespace
{
using namespace kelto::windows::test;

/** One cycle: instance, view in the window, picture (when a path is given), view gone, instance
    released. Returns an empty string on success. */
std::string openEditor (const VST3::Hosting::PluginFactory& factory,
                        const VST3::UID& classID,
                        FUnknown* context,
                        HWND window,
                        const std::string& picturePath)
{
    kelto::vst3::PluginInstance instance (factory, classID, context);

    if (! instance.getError().empty())
        return instance.getError();

    IPtr<IPlugView> view = owned (instance.getController().createView (Vst::ViewType::kEditor));

    if (view == nullptr)
        return "the controller made no editor view";

    if (view->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
        return "the view does not take an HWND";

    ViewRect size {};

    if (view->getSize (&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return "the view has no size";

    if (size.getWidth() != kelto::test::editorWidth || size.getHeight() != kelto::test::editorHeight)
        return "the view is " + std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight());

    fitClientArea (window, size.getWidth(), size.getHeight());

    if (view->attached (window, kPlatformTypeHWND) != kResultOk)
        return "the view refused the host's window";

    pumpMessages (picturePath.empty() ? 300 : 2500);
    std::string problem;

    if (! picturePath.empty())
    {
        std::printf ("editor view: %d x %d\n", size.getWidth(), size.getHeight());
        problem = savePicture (window, size.getWidth(), size.getHeight(), picturePath);
    }

    if (view->removed() != kResultOk)
        problem = "the view refused to be removed";

    view = nullptr;
    pumpMessages (100);
    return problem;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return fail ("usage: kelto_windows_vst3_editor <bundle> <picture.png> [cycles]");

    const std::string bundle = argv[1], picture = argv[2];
    const int cycles = argc > 3 ? std::atoi (argv[3]) : 4;

    OleInitialize (nullptr);
    auto* window = makeHostWindow();

    if (window == nullptr)
        return fail ("no host window");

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
            openEditor (factory, classID, context, window, cycle == 0 ? picture : std::string());

        if (! problem.empty())
            return fail ("cycle " + std::to_string (cycle) + ": " + problem);
    }

    std::printf ("%d editor cycles, each opened into the host's window, closed and released\n", cycles);
    module = nullptr;
    DestroyWindow (window);
    OleUninitialize();
    return 0;
}
