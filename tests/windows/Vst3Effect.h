#pragma once

// The first steps of every Windows host program of the VST3: the bundle loaded, the host's context
// handed to its factory, and the class of its audio effect found, to make instances of.

#include "Vst3Host.h"

#include <string>

namespace kelto::vst3
{
struct EffectModule
{
    VST3::Hosting::Module::Ptr module; ///< null when loading failed
    VST3::UID classID;
};

/** Loads the bundle for a host whose context is given; on failure the module is null and the error
    says why. */
inline EffectModule
    loadEffectModule (const std::string& bundlePath, Steinberg::FUnknown* context, std::string& error)
{
    EffectModule effect { loadModule (bundlePath, error), {} };

    if (effect.module == nullptr)
        return effect;

    const auto factory = effect.module->getFactory();
    factory.setHostContext (context);

    for (const auto& info : factory.classInfos())
        if (info.category() == kVstAudioEffectClass)
            return { effect.module, info.ID() };

    error = "the factory has no audio effect class";
    return {};
}
} // namespace kelto::vst3
