#include "HostObject.h"
#include "KelvaroSdkHost.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace Steinberg
{
// The SDK declares the view interfaces' IDs; whoever uses them defines them.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
} // namespace Steinberg

namespace
{
using Size = std::pair<int32, int32>;

Size sizeOf (const ViewRect& rect)
{
    return { rect.getWidth(), rect.getHeight() };
}

/** The host's side of a view that is never attached to a window, as a host without a
    display keeps it. It confirms every resize request with onSize, as the VST3 workflow
    asks, and records it. The plug-in may ask from its own message thread. */
class UnattachedFrame final : public HostObject<IPlugFrame>
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;

        const auto result = view->onSize (newSize);

        {
            const std::lock_guard lock (mutex);
            requests.push_back (sizeOf (*newSize));
        }

        requested.notify_all();
        return result;
    }

    /** The latest request once there are `count` of them, or nothing after the timeout. */
    std::optional<Size> waitForRequest (size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock (mutex);

        if (! requested.wait_for (lock, timeout, [&] { return requests.size() >= count; }))
            return std::nullopt;

        return requests[count - 1];
    }

private:
    std::mutex mutex;
    std::condition_variable requested;
    std::vector<Size> requests;
};

std::optional<Size> reportedSize (IPlugView& view)
{
    ViewRect rect;

    if (view.getSize (&rect) != kResultTrue)
        return std::nullopt;

    return sizeOf (rect);
}

/** The component state with the editor scale property set, as a project saved with the
    editor at that scale carries it. */
std::string withEditorSize (const std::string& state, const std::string& size)
{
    const std::string root = "<Dunmere ";
    const auto rootAt = state.find (root);

    if (state.compare (0, 4, "VC2!") != 0 || rootAt == std::string::npos)
        return {};

    std::uint32_t length = 0;

    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char> (state[4 + static_cast<size_t> (i)]);

    const auto property = "size=\"" + size + "\" ";
    length += static_cast<std::uint32_t> (property.size());

    auto edited = state;
    edited.insert (rootAt + root.size(), property);

    for (size_t i = 0; i < 4; ++i)
        edited[4 + i] = static_cast<char> ((length >> (8 * i)) & 0xffu);

    return edited;
}
} // namespace

// A scanner or a headless session creates the view, asks its size, may resize it and
// releases it, never attaching it to a window. The test entry that runs this without any
// X display is declared beside the host tests' targets.
TEST (SdkHostView, AnUnattachedViewIsCreatedSizedResizedRescaledAndReleased)
{
    if (std::getenv ("KELVARO_EXPECT_NO_DISPLAY") != nullptr)
    {
        ASSERT_EQ (std::getenv ("DISPLAY"), nullptr) << "this run was meant to have no display";
    }

    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (48000.0, 512));

    auto view = owned (instance->controller().createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (reportedSize (*view), Size (735, 735));
    EXPECT_EQ (view->canResize(), kResultFalse);

    // The editor keeps its own size whatever a host proposes.
    ViewRect proposed { 0, 0, 1000, 600 };
    EXPECT_EQ (view->checkSizeConstraint (&proposed), kResultTrue);
    EXPECT_EQ (sizeOf (proposed), Size (735, 735));

    // A host may still lay the view out at any size.
    ViewRect odd { 0, 0, 300, 200 };
    EXPECT_EQ (view->onSize (&odd), kResultTrue);
    EXPECT_EQ (reportedSize (*view), Size (300, 200));

    ViewRect back { 0, 0, 735, 735 };
    EXPECT_EQ (view->onSize (&back), kResultTrue);

    auto frame = owned (new UnattachedFrame());
    ASSERT_EQ (view->setFrame (frame), kResultTrue);

    // A project restored with the editor at full scale resizes the open view from the
    // plug-in's message thread.
    const auto fullScale = withEditorSize (instance->saveState(), "1");
    ASSERT_FALSE (fullScale.empty());
    ASSERT_TRUE (instance->restoreState (fullScale));
    EXPECT_EQ (frame->waitForRequest (1, std::chrono::seconds (5)), Size (980, 980));
    EXPECT_EQ (reportedSize (*view), Size (980, 980));

    // The host's content scale applies on top of the editor's own.
    IPlugViewContentScaleSupport* scaleSupport = nullptr;
    ASSERT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&scaleSupport)), kResultOk);
    EXPECT_EQ (scaleSupport->setContentScaleFactor (2.0f), kResultTrue);
    EXPECT_EQ (frame->waitForRequest (2, std::chrono::seconds (5)), Size (1960, 1960));
    EXPECT_EQ (scaleSupport->setContentScaleFactor (1.0f), kResultTrue);
    EXPECT_EQ (frame->waitForRequest (3, std::chrono::seconds (5)), Size (980, 980));
    scaleSupport->release();

    EXPECT_EQ (view->setFrame (nullptr), kResultTrue);
    view = nullptr;

    // A second view after the first is gone.
    auto again = owned (instance->controller().createView (Vst::ViewType::kEditor));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (reportedSize (*again), Size (980, 980));
    again = nullptr;

    instance->stopProcessing();
}
