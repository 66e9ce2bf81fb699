/*
 * Loads a LADSPA library with dlopen, searches its descriptors for the one whose label matches,
 * and creates one mono instance per channel. Each instance is wired to its own input and output
 * buffer, and all instances share one set of control values. The constructor does all of this;
 * isLoaded reports whether every step succeeded. After that the caller fills getInput() and calls
 * run once per block, which runs every instance over the same number of samples. The destructor
 * deactivates and cleans up whichever instances were made, even after a partial failure, and then
 * closes the library.
 */
#pragma once

// The ring modulator users most often have already: swh-plugins' "Ringmod with LFO", a
// wavetable oscillator, hosted through the LADSPA C API, one mono instance per channel.
// A sine carrier at the frequency given, full ring modulation.

#include <ladspa.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelto::bench
{
class LadspaPeer
{
public:
    static constexpr const char* libraryPath = "/usr/lib/ladspa/ringmod_1188.so";
    static constexpr const char* label = "ringmod_1i1o1l";

    // The input and output buffers hold maxBlock samples per channel, so run must never be asked
    // for more frames than that. The plug-in keeps pointers into these vectors, so they must be
    // written in place rather than reallocated.
    LadspaPeer (int channels, double sampleRate, int maxBlock, float frequencyHz)
        : frequency (frequencyHz)
        , input ((size_t) channels, std::vector<float> ((size_t) maxBlock))
        , output ((size_t) channels, std::vector<float> ((size_t) maxBlock))
    {
        library = dlopen (libraryPath, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;

        auto* descriptorAt =
            reinterpret_cast<LADSPA_Descriptor_Function> (dlsym (library, "ladspa_descriptor"));
        // Asks for descriptors by index until the library returns null or the label matches; if
        // the library has no ladspa_descriptor symbol, nothing is searched and descriptor stays
        // null.
        for (unsigned long i = 0; descriptorAt != nullptr && descriptor == nullptr; ++i)
        {
            const auto* d = descriptorAt (i);
            if (d == nullptr)
                break;
            if (std::strcmp (d->Label, label) == 0)
                descriptor = d;
        }
        if (descriptor == nullptr)
            return;

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* handle = descriptor->instantiate (descriptor, (unsigned long) sampleRate);
            // Instances made before a failure stay in the list, so the destructor still cleans
            // them up, while ok stays false.
            if (handle == nullptr)
                return;
            instances.push_back (handle);
            connect (handle, (size_t) ch);
            if (descriptor->activate != nullptr)
                descriptor->activate (handle);
        }
        ok = true;
    }

    ~LadspaPeer()
    {
        for (auto* handle : instances)
        {
            // The list holds instances only once descriptor is set, so descriptor is never null
            // inside this loop.
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        if (library != nullptr)
            dlclose (library);
    }

    bool isLoaded() const { return ok; }

    std::vector<std::vector<float>>& getInput() { return input; }

    void run (int numSamples)
    {
        for (auto* handle : instances)
            descriptor->run (handle, (unsigned long) numSamples);
    }

private:
    // Ports by name, so that their order in the library does not matter.
    void connect (LADSPA_Handle handle, size_t channel)
    {
        for (unsigned long port = 0; port < descriptor->PortCount; ++port)
        {
            const std::string name = descriptor->PortNames[port];
            const auto kind = descriptor->PortDescriptors[port];
            // A control port whose name matches none of the prefixes below is still connected, to
            // a scratch value, because running a plug-in needs every port connected.
            LADSPA_Data* where = &unused;

            if (LADSPA_IS_PORT_AUDIO (kind))
                where = LADSPA_IS_PORT_INPUT (kind) ? input[channel].data() : output[channel].data();
            else if (name.rfind ("Modulation depth", 0) == 0)
                where = &depth;
            else if (name.rfind ("Frequency", 0) == 0)
                where = &frequency;
            else if (name.rfind ("Sine level", 0) == 0)
                where = &sineLevel;

            descriptor->connect_port (handle, port, where);
        }
    }

    LADSPA_Data frequency;
    void* library = nullptr;
    const LADSPA_Descriptor* descriptor = nullptr;
    std::vector<LADSPA_Handle> instances;
    std::vector<std::vector<float>> input, output;
    // Every instance points at these same fields, so all channels share one depth, frequency and
    // sine level. For the same reason the class cannot be copied: a copy's instances would still
    // read this object's fields.
    LADSPA_Data depth = 2.0f, sineLevel = 1.0f, unused = 0.0f;
    bool ok = false;

    LadspaPeer (const LadspaPeer&) = delete;
    LadspaPeer& operator= (const LadspaPeer&) = delete;
};
} // namespace kelto::bench
