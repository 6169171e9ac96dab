/*
 * Provides the host context for the test plug-in. It reports a fixed UTF-16 name and refuses to
 * create any object.
 */
#include "HostApplication.h"

#include <string_view>

using namespace Steinberg;

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    constexpr std::u16string_view hostName = u"Kelvaro host test";

    for (size_t i = 0; i < hostName.size(); ++i)
        name[i] = static_cast<Vst::TChar> (hostName[i]);

    // Terminates the name right after the copied characters.
    name[hostName.size()] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}
