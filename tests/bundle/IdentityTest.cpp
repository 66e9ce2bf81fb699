/*
 * Checks what the built bundle tells a host about itself: the factory's vendor, empty URL and
 * email, and Unicode flag; its three classes in order with their IDs, names, versions and
 * subcategories; the controller ID the component names; the empty JSON from the compatibility
 * class; and the same strings in the moduleinfo.json beside the binary. Factory tests reach the
 * module through the shared Bundle singleton and print its load error when there is no module.
 */
#include "BundleTestSupport.h"

#include "pluginterfaces/base/iplugincompatibility.h"

#include <fstream>
#include <sstream>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;

    // Returns null when the shared bundle has no loaded module, so each caller asserts on it first
    // instead of dereferencing a missing factory.
    const VST3::Hosting::PluginFactory* getFactory()
    {
        auto& bundle = Bundle::get();
        return bundle.module != nullptr ? &bundle.module->getFactory() : nullptr;
    }

    TEST (Identity, FactoryNamesTheVendorAndSpeaksUnicode)
    {
        const auto* factory = getFactory();
        ASSERT_NE (factory, nullptr) << Bundle::get().error;
        const auto info = factory->info();

        EXPECT_EQ (info.vendor(), "KELTO Audio");
        EXPECT_EQ (info.url(), "");
        EXPECT_EQ (info.email(), "");
        // Only the kUnicode bit is tested; other factory flags may be set without failing this
        // check.
        EXPECT_NE (info.flags() & PFactoryInfo::kUnicode, 0);
    }

    // One expected factory entry; subCategories is compared as a list, so { "Fx" } means the class
    // reports exactly that one subcategory.
    struct ExpectedClass
    {
        const char* category;
        const char* classID;
        std::vector<std::string> subCategories;
    };

    TEST (Identity, FactoryListsComponentControllerAndCompatibilityClassesInOrder)
    {
        const auto* factory = getFactory();
        ASSERT_NE (factory, nullptr) << Bundle::get().error;

        const std::vector<ExpectedClass> expected {
            { "Audio Module Class", componentClassText, { "Fx" } },
            { "Component Controller Class", controllerClassText, { "Fx" } },
            { "Plugin Compatibility Class", compatibilityClassText, {} },
        };

        const auto classes = factory->classInfos();
        // The count is asserted first so the indexed loop never reads past the listed classes;
        // entry i is compared with expected[i], so order matters.
        ASSERT_EQ (classes.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (expected[i].category);
            const auto& c = classes[i];

            EXPECT_EQ (c.category(), expected[i].category);
            // The class ID is compared as a UID parsed from the stored text, and printed as text
            // on mismatch so it can be set beside the constant.
            EXPECT_EQ (c.ID(), uidFromText (expected[i].classID)) << c.ID().toString();
            EXPECT_EQ (c.name(), KELTO_PRODUCT_NAME);
            EXPECT_EQ (c.vendor(), "KELTO Audio");
            EXPECT_EQ (c.version(), KELTO_VERSION);
            EXPECT_EQ (c.sdkVersion(), "VST 3.7.12");
            EXPECT_EQ (c.subCategories(), expected[i].subCategories) << c.subCategoriesString();
            EXPECT_EQ (c.classFlags(), 0u);
            // Every class, the compatibility one included, must carry no class flags and allow
            // many instances.
            EXPECT_EQ (c.cardinality(), PClassInfo::kManyInstances);
        }
    }

    TEST (Identity, ComponentNamesTheControllerClass)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        TUID id {};
        ASSERT_EQ (instance->getComponent().getControllerClassId (id), kResultOk);
        // The component must report the same controller ID that the factory lists second.
        EXPECT_EQ (VST3::UID::fromTUID (id), controllerClassID);
    }

    TEST (Identity, CompatibilityClassDeclaresNoReplacedClasses)
    {
        const auto* factory = getFactory();
        ASSERT_NE (factory, nullptr) << Bundle::get().error;

        auto compatibility = factory->createInstance<IPluginCompatibility> (compatibilityClassID);
        ASSERT_NE (compatibility, nullptr);

        auto stream = makeStream();
        ASSERT_EQ (compatibility->getCompatibilityJSON (stream), kResultTrue);

        const auto bytes = getStreamBytes (*stream);
        // An empty JSON array: the plug-in declares no other classes that it replaces.
        EXPECT_EQ (std::string (bytes.begin(), bytes.end()), "[]");
    }

    TEST (Identity, ModuleInfoBesideTheBinaryNamesTheSameClasses)
    {
        const auto path = VST3::Hosting::Module::getModuleInfoPath (bundlePath);
        ASSERT_TRUE (path) << "no Contents/Resources/moduleinfo.json in " << bundlePath;

        std::ifstream file (*path);
        ASSERT_TRUE (file.good()) << *path;
        std::stringstream text;
        text << file.rdbuf();
        const auto json = text.str();

        const auto quoted = [] (const std::string& s) { return '"' + s + '"'; };

        // Only presence is checked: each string must appear, quoted, somewhere in the file, not
        // under a particular key or in any order.
        for (const auto& expected : { quoted (KELTO_PRODUCT_NAME),
                                      quoted ("KELTO Audio"),
                                      quoted (KELTO_VERSION),
                                      quoted ("Audio Module Class"),
                                      quoted ("Component Controller Class"),
                                      quoted ("Plugin Compatibility Class"),
                                      quoted (componentClassText),
                                      quoted (controllerClassText),
                                      quoted (compatibilityClassText) })
            EXPECT_NE (json.find (expected), std::string::npos) << expected << " missing from " << *path;
    }
} // namespace
} // namespace kelto::vst3::test
