/*
 * Finds the shared library inside a VST3 bundle, opens it, calls ModuleEntry with its handle and
 * takes the factory from GetPluginFactory. The destructor reverses this: factory released,
 * ModuleExit called, library closed last.
 */
#include "Vst3Module.h"

#include <dlfcn.h>

using namespace Steinberg;

namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*)();

// Null when the library has no such symbol.
template <typename Function>
Function findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<Function> (dlsym (handle, name));
}
} // namespace

std::string moduleFileInBundle (const std::string& bundlePath)
{
    auto path = bundlePath;

    // Trailing slashes go so the last element is the bundle name: "/p/Amp.vst3/" yields
    // "/p/Amp.vst3/Contents/x86_64-linux/Amp.so".
    while (! path.empty() && path.back() == '/')
        path.pop_back();

    const auto slash = path.find_last_of ('/');
    auto stem = path.substr (slash == std::string::npos ? 0 : slash + 1);

    if (const auto dot = stem.rfind (".vst3"); dot != std::string::npos)
        stem.erase (dot);

    return path + "/Contents/x86_64-linux/" + stem + ".so";
}

std::unique_ptr<Vst3Module> Vst3Module::load (const std::string& bundlePath, std::string& errorMessage)
{
    std::unique_ptr<Vst3Module> module (new Vst3Module());
    const auto file = moduleFileInBundle (bundlePath);

    module->libraryHandle = dlopen (file.c_str(), RTLD_LAZY | RTLD_LOCAL);

    if (module->libraryHandle == nullptr)
    {
        errorMessage = "dlopen failed: " + std::string (dlerror());
        return nullptr;
    }

    auto* moduleEntry = findSymbol<ModuleEntryFunction> (module->libraryHandle, "ModuleEntry");
    auto* getFactory = findSymbol<GetFactoryFunction> (module->libraryHandle, "GetPluginFactory");

    if (moduleEntry == nullptr || getFactory == nullptr)
    {
        errorMessage = "the module lacks ModuleEntry or GetPluginFactory";
        return nullptr;
    }

    if (! moduleEntry (module->libraryHandle))
    {
        errorMessage = "ModuleEntry refused to start";
        return nullptr;
    }

    // Marked before the factory is checked, so a null factory still gets ModuleExit on
    // destruction.
    module->entered = true;
    module->factory = owned (getFactory());

    if (module->factory == nullptr)
    {
        errorMessage = "GetPluginFactory returned no factory";
        return nullptr;
    }

    return module;
}

Vst3Module::~Vst3Module()
{
    // The factory's code lives in the library, so its reference is dropped before ModuleExit and
    // dlclose.
    factory = nullptr;

    if (entered)
        if (auto* moduleExit = findSymbol<ModuleExitFunction> (libraryHandle, "ModuleExit"))
            moduleExit();

    if (libraryHandle != nullptr)
        dlclose (libraryHandle);
}
