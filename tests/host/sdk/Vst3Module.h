#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <memory>
#include <string>

/** A VST3 bundle opened the way a Linux host opens it: the module file inside
    Contents/x86_64-linux is loaded, ModuleEntry is called with its handle, and
    the factory comes from GetPluginFactory. Unloading reverses those steps. */
class Vst3Module
{
public:
    /** Returns null and fills errorMessage when any step fails. */
    static std::unique_ptr<Vst3Module> load (const std::string& bundlePath, std::string& errorMessage);

    ~Vst3Module();

    Steinberg::IPluginFactory& getFactory() const noexcept { return *factory; }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

private:
    Vst3Module() = default;

    void* libraryHandle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};

/** The module file inside a bundle, as hosts derive it from the bundle's name. */
std::string moduleFileInBundle (const std::string& bundlePath);
